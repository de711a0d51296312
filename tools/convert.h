// convert.h - one input through the filter into its output.
#pragma once

#include "options.h"
#include "output_plan.h"

#include "sc5host.h"

#include <atomic>
#include <memory>
#include <string>

namespace sc5view {

struct ConvertContext {
    const Options& options;
    std::shared_ptr<sc5::FilterLibrary> filter;
    const std::atomic<bool>* cancel = nullptr;
};

// Converts `input` into `target` with a filter instance of its own. Throws ConvertError with a
// one-line reason that does not name the input; whatever it wrote to files is then removed.
void convert_input(const std::string& input, const Target& target, const ConvertContext& context);

}  // namespace sc5view
