/*
 * Keeps the process-wide log of recorded calls and expands the API table twice, into recorder
 * entries and into the callers that exercise a function of each entry's type, both in the table's
 * order.
 */
#include "doubles/icd/recording_api.h"

namespace recording_api {
namespace {
std::vector<RecordedCall> recorded;
}

std::vector<RecordedCall> &calls() { return recorded; }
void reset() { recorded.clear(); }
void record(int index, std::vector<unsigned char> args) { recorded.push_back({index, std::move(args)}); }

// The index is a template argument, so a recorder knows its entry although its signature has no
// room for it.
const OcmApiTable kRecordingTable = {{
#define OCM_API(index, slot, compiles, ret, name, params, args, argbytes) \
  reinterpret_cast<OcmProc>(&Entry<OcmFn_##name>::template recorder<index>),
#include "api/ocm_api_table.def"
}};

const CallWithTestArgumentsFn kCallWithTestArguments[OCM_API_COUNT] = {
#define OCM_API(index, slot, compiles, ret, name, params, args, argbytes) &Entry<OcmFn_##name>::callWithTestArguments,
#include "api/ocm_api_table.def"
};

} // namespace recording_api
