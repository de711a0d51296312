// test_header_types.cpp - the public header's routine types are the types of the routines it declares:
// a host that calls an entry point through its typedef, or installs an output routine of its typedef,
// makes no call through a mismatched type. A difference fails the build.
#include <sc5filter.h>

#include <type_traits>

namespace {

template <typename Fn, typename Routine>
constexpr bool same_type(Routine* routine) {
    (void)routine;
    return std::is_same_v<Fn, Routine*>;
}

static_assert(same_type<VwGetRtnsFn>(VwGetRtns));
static_assert(same_type<VwGetInfoFn>(VwGetInfo));
static_assert(same_type<VwStreamOpenFn>(VwStreamOpen));
static_assert(same_type<VwStreamSectionFn>(VwStreamSection));
static_assert(same_type<VwStreamReadFn>(VwStreamRead));
static_assert(same_type<VwStreamTellFn>(VwStreamTell));
static_assert(same_type<VwStreamSeekFn>(VwStreamSeek));
static_assert(same_type<VwGetDataFn>(VwGetData));
static_assert(same_type<VwSetDataFn>(VwSetData));
static_assert(same_type<VwLocalUpFn>(VwLocalUp));
static_assert(same_type<VwLocalDownFn>(VwLocalDown));
static_assert(same_type<VwAllocProcFn>(VwAllocProc));
static_assert(same_type<VwFreeProcFn>(VwFreeProc));
static_assert(same_type<VwSetUserFn>(VwSetUser));
static_assert(same_type<VwSetSoRtnFn>(VwSetSoRtn));
static_assert(same_type<VwStreamCloseFn>(VwStreamClose));
static_assert(same_type<VwStreamReadRecordFn>(VwStreamReadRecord));
static_assert(same_type<VwDoSpecialFn>(VwDoSpecial));
static_assert(same_type<VwGetSectionDataFn>(VwGetSectionData));
static_assert(same_type<VwSetSectionDataFn>(VwSetSectionData));
static_assert(same_type<SUAllocFn>(SUAlloc));
static_assert(same_type<SODummyFn>(SODummy));
static_assert(same_type<VwBlockOpenFn>(VwBlockOpen));
static_assert(same_type<VwBlockReadFn>(VwBlockRead));
static_assert(same_type<VwBlockSeekFn>(VwBlockSeek));
static_assert(same_type<VwBlockTellFn>(VwBlockTell));
static_assert(same_type<VwBlockCloseFn>(VwBlockClose));
static_assert(same_type<VwBlockToCharFn>(VwBlockToChar));
static_assert(same_type<VwCharToBlockFn>(VwCharToBlock));
static_assert(same_type<VwCharTellFn>(VwCharTell));
static_assert(same_type<vxfilbufFn>(vxfilbuf));
static_assert(same_type<VwCharSeekFn>(VwCharSeek));
static_assert(same_type<VwCharBlockOpenFn>(VwCharBlockOpen));
static_assert(same_type<VwCharBlockCloseFn>(VwCharBlockClose));

// The records keep the sizes the routines' contracts give.
static_assert(sizeof(DataCell) == 32 && sizeof(TextCell) == 6 && sizeof(ColumnDesc) == 48);
static_assert(sizeof(Sc5Save) == 20 && sizeof(Sc5OverlayId) == 44);

}  // namespace
