// Replay, dump and destructors of every record class, expanded from
// dlm_records.def. Replay goes through the public entry points, so a
// replayed call meets the same dispatch and checks as the application's.
#include "alloc_tracker.h"
#include "dlm/dlm_replay.h"
#include "dlm_command.h"
#include "glob_process.h"

#include <cstdarg>
#include <cstring>
#include <type_traits>

// The public entry points that records replay.
#define DLM_DECLARE_CALL(entry) extern "C" std::remove_pointer_t<OcmFn_##entry> entry;
// The replay column of a row is pasted onto DLM_DECLARE_ to pick one of these. ERROR rows get no
// declaration here though their replay takes the entry's address, so an included header has to
// declare it.
#define DLM_DECLARE_TIGHT DLM_DECLARE_CALL
#define DLM_DECLARE_OWNED DLM_DECLARE_CALL
#define DLM_DECLARE_SLOT(entry)
#define DLM_DECLARE_ERROR(entry)
#define DLM_DECLARE_PACKED(entry)
#define DLM_DECLARE_FAST_PACKED(entry)
#define DLM_RECORD(opNumber, name, entry, replay, fields) DLM_DECLARE_##replay(entry)
#include "dlm_records.def"

namespace {

// Tight unpacking for the records whose pixels were copied tightly: the
// calling context's unpack modes are set aside for the call and restored.
class TightUnpack {
 public:
  // Without a current record nothing is loaded, and the null record_ makes the destructor do
  // nothing too.
  TightUnpack() : record_(vtGlob_currentRecord()) {
    if (!record_) return;
    // Saving has to come before loading, or the destructor would put the tight modes back as the
    // caller's.
    saved_ = dlmUnpackState(record_);
    dlmLoadUnpackState(record_, kDlmTightUnpack);
  }
  ~TightUnpack() {
    // Restores into the record captured at construction, even if another one is current by now.
    if (record_) dlmLoadUnpackState(record_, saved_);
  }

 private:
  GlobContextRecord *record_;
  OglPixelStoreModes saved_{};
};

} // namespace

// No comma stands before DLM_ARGS, so its expansion brings its own and a record without fields
// passes just the entry.
#define DLM_EXECUTE_CALL(entry, fields) dlmCall(&entry DLM_ARGS(fields));
#define DLM_EXECUTE_ERROR DLM_EXECUTE_CALL
// The guard is a local of execute's body, so the tight modes last until the call has returned.
#define DLM_EXECUTE_TIGHT(entry, fields) \
  TightUnpack tight;                     \
  dlmCall(&entry DLM_ARGS(fields));
#define DLM_EXECUTE_OWNED DLM_EXECUTE_TIGHT
// The entry is looked up at each replay instead of being bound by name at link time.
#define DLM_EXECUTE_SLOT(entry, fields) dlmCall(dlmSlotEntry<OcmFn_##entry>(OCM_SLOT_##entry) DLM_ARGS(fields));
// Ignores both macro arguments and reads the record's members by name, so a row of this kind must
// have fields called mode, flags, numVerts, vertexSize and data.
#define DLM_EXECUTE_PACKED(entry, fields) dlmReplayPacked(mode, flags, numVerts, vertexSize, data, list, false);
#define DLM_EXECUTE_FAST_PACKED(entry, fields) dlmReplayPacked(mode, flags, numVerts, vertexSize, data, list, true);

#define DLM_DESTROY_CALL(name)
#define DLM_DESTROY_TIGHT(name)
#define DLM_DESTROY_ERROR(name)
#define DLM_DESTROY_PACKED(name)
#define DLM_DESTROY_FAST_PACKED(name)
// A record may hold null pixels, as when a 3-D image was recorded without its copy; then nothing
// is freed.
#define DLM_DESTROY_OWNED(name)                                                           \
  name##Command::~name##Command() {                                                       \
    if (pixels) vtGlob_free(const_cast<void *>(pixels), ALLOC_CLASS_PROCESS);             \
    pixels = nullptr;                                                                     \
  }
#define DLM_DESTROY_SLOT(name) \
  name##Command::~name##Command() { dlmReleaseListTexture(target, texelID); }

#define DLM_RECORD(opNumber, name, entry, replay, fields)             \
  void name##Command::execute(DisplayList *list) { DLM_EXECUTE_##replay(entry, fields) } \
  void name##Command::dump(FILE *file, char *indent) {                \
    dlmDumpOpen(file, indent, kClassName, this);                      \
    DLM_DUMPS(fields)                                                 \
    dlmDumpClose(file, indent);                                       \
  }                                                                   \
  DLM_DESTROY_##replay(name)
#include "dlm_records.def"

void Command::dump(FILE *file, char *indent) {
  std::fprintf(file, "%sCommand\n%s{\n", indent, indent);
  std::fprintf(file, "%s    op = %d\n%s}\n", indent, static_cast<int>(op), indent);
}

// Lengthens the caller's indent buffer in place, so it needs room for four more characters per
// nesting level. The qualified call runs the base dump whatever the record's class.
void dlmDumpOpen(FILE *file, char *indent, const char *className, Command *record) {
  std::fprintf(file, "%s%s\n%s{\n", indent, className, indent);
  std::strcat(indent, "    ");
  record->Command::dump(file, indent);
}

// Undoes the four characters dlmDumpOpen appended, so the two must be paired: opened at 4 spaces,
// fields print at 8 and the closing brace at 4 again.
void dlmDumpClose(FILE *file, char *indent) {
  indent[std::strlen(indent) - 4] = '\0';
  std::fprintf(file, "%s}\n", indent);
}

// The format covers the value alone, and the arguments after it must match its conversions.
void dlmDumpLine(FILE *file, const char *indent, const char *name, const char *format, ...) {
  std::fprintf(file, "%s%s = ", indent, name);
  va_list args;
  va_start(args, format);
  std::vfprintf(file, format, args);
  va_end(args);
  std::fputs(";\n", file);
}
