// main.cpp - sc5view: options, the filter, the output plan, then the batch of conversions.
#include "batch.h"
#include "convert.h"
#include "exit_status.h"
#include "filter_locator.h"
#include "interrupt.h"
#include "options.h"
#include "output_plan.h"
#include "writers.h"

#include "sc5host.h"

#include <cstdio>
#include <cstring>
#include <thread>

namespace sc5view {

namespace {

int usage_error(const std::string& message) {
    std::fprintf(stderr, "sc5view: %s\nTry 'sc5view --help'.\n", message.c_str());
    return code_of(Exit::Usage);
}

std::string info_text(const sc5::FilterApi& api, uint16_t request, size_t size) {
    std::string buf(size + 1, '\0');
    if (!api.GetInfo || api.GetInfo(buf.data(), request, 0) != 1) return "?";
    return std::string(buf.c_str());
}

void print_version(const Options& o) {
    std::printf("sc5view %s\n", SC5VIEW_VERSION);
    const std::string path = o.filter ? *o.filter : locate_filter();
    try {
        auto lib = sc5::FilterLibrary::load(path);
        const sc5::FilterApi& api = lib->api();
        std::printf("filter %s: %s, identifier 0x%04x, built %s %s\n", path.c_str(),
                    api.OverlayId ? api.OverlayId->name : "?", api.OverlayId ? api.OverlayId->id : 0u,
                    info_text(api, 8, 12).c_str(), info_text(api, 9, 9).c_str());
    } catch (const sc5::LoadError& e) {
        std::printf("filter: %s\n", e.what());
    }
    std::printf("xlsx output: %s\n", xlsx_available() ? "yes" : "no (built without libxlsxwriter)");
    std::printf("ods output: %s\n", ods_available() ? "yes" : "no (built without libzip and libxml2)");
}

unsigned worker_count(const Options& o, const Plan& plan) {
    if (plan.to_stdout) return 1;
    if (o.jobs) return o.jobs;
    const unsigned cores = std::thread::hardware_concurrency();
    return cores ? cores : 1;
}

int first_failure(const std::vector<Exit>& codes) {
    for (Exit e : codes)
        if (e != Exit::Ok) return code_of(e);
    return code_of(Exit::Ok);
}

int run(int argc, char** argv) {
    Options o;
    try {
        o = parse_options(argc, argv);
    } catch (const UsageError& e) {
        return usage_error(e.what());
    }
    if (o.help) {
        std::fputs(help_text().c_str(), stdout);
        return code_of(Exit::Ok);
    }
    if (o.version) {
        print_version(o);
        return code_of(Exit::Ok);
    }
    if (o.inputs.empty()) return usage_error("no input file");
    if (o.format == Format::Xlsx && !xlsx_available())
        return usage_error("this sc5view was built without libxlsxwriter: --format xlsx is not available");
    if (o.format == Format::Ods && !ods_available())
        return usage_error("this sc5view was built without libzip and libxml2: --format ods is not available");

    std::shared_ptr<sc5::FilterLibrary> filter;
    try {
        filter = sc5::FilterLibrary::load(o.filter ? *o.filter : locate_filter());
    } catch (const sc5::LoadError& e) {
        std::fprintf(stderr, "sc5view: %s\n", e.what());
        return code_of(Exit::Filter);
    }

    Plan plan;
    try {
        plan = plan_outputs(o);
    } catch (const UsageError& e) {
        return usage_error(e.what());
    } catch (const ConvertError& e) {
        std::fprintf(stderr, "sc5view: %s\n", e.what());
        return code_of(e.code());
    }

    install_interrupt_handlers();
    const ConvertContext context{o, filter, &interrupt_flag()};
    const std::vector<Exit> codes = run_batch(
        o.inputs, worker_count(o, plan),
        [&](size_t i) { convert_input(o.inputs[i], plan.targets[i], context); }, interrupt_flag());
    if (interrupt_flag().load()) return code_of(Exit::Interrupted);
    return first_failure(codes);
}

}  // namespace

}  // namespace sc5view

int main(int argc, char** argv) {
    try {
        return sc5view::run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "sc5view: internal error: %s\n", e.what());
        return sc5view::code_of(sc5view::Exit::Internal);
    }
}
