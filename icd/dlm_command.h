// The records of a compiled display list: the Command base and one class per
// recorded call, expanded from dlm_records.def. A record is placed in pool
// memory once while a list is compiled, replayed by execute through the
// client driver's public entry points, and printed by dump. These classes
// are the one place of the client driver with virtual functions: replay is
// one virtual call per record.
#pragma once

#include "api/ocm_api.h"

#include <GL/gl.h>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <type_traits>

struct DisplayList;

// C types of the field kinds of dlm_records.def.
#define DLM_CTYPE_ENUM GLenum
#define DLM_CTYPE_BITFIELD GLbitfield
#define DLM_CTYPE_INT GLint
#define DLM_CTYPE_UINT GLuint
#define DLM_CTYPE_FLOAT GLfloat
#define DLM_CTYPE_DOUBLE GLdouble
#define DLM_CTYPE_BOOL GLboolean
#define DLM_CTYPE_USHORT GLushort
#define DLM_CTYPE_UBYTE GLubyte
#define DLM_CTYPE_PVOID const GLvoid *
#define DLM_CTYPE_PUBYTE const GLubyte *
#define DLM_CTYPE_PFLOAT const GLfloat *
#define DLM_CTYPE_PUINT const GLuint *

// How dump prints a field of each kind.
enum class DlmFieldKind { ENUM, BITFIELD, INT, UINT, FLOAT, DOUBLE, BOOL, USHORT, UBYTE, PVOID, PUBYTE, PFLOAT, PUINT };

// Walking a field list (kind, name, extent)(kind, name, extent)...: each
// step macro expands one field and names the other step macro, which the
// next parenthesised field calls; the step left over at the end is pasted
// with _END into nothing.
#define DLM_SEQ_END(...) DLM_SEQ_END_(__VA_ARGS__)
#define DLM_SEQ_END_(...) __VA_ARGS__##_END
#define DLM_MEMBERS(fields) DLM_SEQ_END(DLM_MEMBER_A fields)
#define DLM_MEMBER_A(kind, name, extent) DLM_CTYPE_##kind name extent{}; DLM_MEMBER_B
#define DLM_MEMBER_B(kind, name, extent) DLM_CTYPE_##kind name extent{}; DLM_MEMBER_A
#define DLM_MEMBER_A_END
#define DLM_MEMBER_B_END
// ", name" per field: the arguments of a replay call after its callee.
#define DLM_ARGS(fields) DLM_SEQ_END(DLM_ARG_A fields)
#define DLM_ARG_A(kind, name, extent) , this->name DLM_ARG_B
#define DLM_ARG_B(kind, name, extent) , this->name DLM_ARG_A
#define DLM_ARG_A_END
#define DLM_ARG_B_END
// One dump line per field.
#define DLM_DUMPS(fields) DLM_SEQ_END(DLM_DUMP_A fields)
#define DLM_DUMP_A(kind, name, extent) dlmDumpField<DlmFieldKind::kind>(file, indent, #name, this->name); DLM_DUMP_B
#define DLM_DUMP_B(kind, name, extent) dlmDumpField<DlmFieldKind::kind>(file, indent, #name, this->name); DLM_DUMP_A
#define DLM_DUMP_A_END
#define DLM_DUMP_B_END

// The base of every record. Records are never freed one by one: their bytes
// go back with their list's pool blocks, so delete only runs the destructor.
class Command {
 public:
  explicit Command(int32_t opNumber) : op(opNumber) {}
  virtual ~Command() = default;
  // Replays the recorded call; list is the executing list.
  virtual void execute(DisplayList *list) = 0;
  // Prints the record; indent has room for four more characters and is the
  // same again afterwards. The base prints only its own block.
  virtual void dump(FILE *file, char *indent);
  static void operator delete(void *) {}

  int32_t op;
};

// The records of ops 4 to 8 own memory or a texture reference: only their
// destructors are ever run.
constexpr bool dlmOwnsMemory(int32_t op) { return op >= 4 && op <= 8; }
// Bytes a record of type T takes in its block.
template <typename T> constexpr uint32_t dlmRecordBytes() { return uint32_t((sizeof(T) + 7) & ~size_t(7)); }

// The header and base block every class dump starts with, and the closing.
void dlmDumpOpen(FILE *file, char *indent, const char *className, Command *record);
void dlmDumpClose(FILE *file, char *indent);
void dlmDumpLine(FILE *file, const char *indent, const char *name, const char *format, ...)
    __attribute__((format(printf, 4, 5)));

template <DlmFieldKind K, typename T>
void dlmDumpField(FILE *file, const char *indent, const char *name, const T &value) {
  if constexpr (requires { value[0]; }) {
    dlmDumpLine(file, indent, name, "*0x%lX", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(&value[0])));
  } else if constexpr (K == DlmFieldKind::ENUM || K == DlmFieldKind::BITFIELD) {
    dlmDumpLine(file, indent, name, "0x%lX", static_cast<unsigned long>(value));
  } else if constexpr (K == DlmFieldKind::INT) {
    dlmDumpLine(file, indent, name, "%ld", static_cast<long>(value));
  } else if constexpr (K == DlmFieldKind::UINT) {
    dlmDumpLine(file, indent, name, "%lu", static_cast<unsigned long>(value));
  } else if constexpr (K == DlmFieldKind::FLOAT || K == DlmFieldKind::DOUBLE) {
    dlmDumpLine(file, indent, name, "%g", static_cast<double>(value));
  } else if constexpr (K == DlmFieldKind::BOOL || K == DlmFieldKind::UBYTE) {
    dlmDumpLine(file, indent, name, "%d", static_cast<int>(value));
  } else if constexpr (K == DlmFieldKind::USHORT) {
    dlmDumpLine(file, indent, name, "%hu", static_cast<unsigned short>(value));
  } else {
    static_assert(std::is_pointer_v<T>);
    dlmDumpLine(file, indent, name, "*0x%lX", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(value)));
  }
}

// Destructors by replay kind: owned pixels are freed, a hidden list texture
// is released; the other classes have nothing to release.
#define DLM_DESTRUCTOR_CALL(name)
#define DLM_DESTRUCTOR_TIGHT(name)
#define DLM_DESTRUCTOR_ERROR(name)
#define DLM_DESTRUCTOR_PACKED(name)
#define DLM_DESTRUCTOR_FAST_PACKED(name)
#define DLM_DESTRUCTOR_OWNED(name) ~name##Command() override;
#define DLM_DESTRUCTOR_SLOT(name) ~name##Command() override;

// The API-table entry a class replays (the entry's index), -1 for none.
#define DLM_API_INDEX_CALL(entry) OCM_IDX_##entry
#define DLM_API_INDEX_TIGHT(entry) OCM_IDX_##entry
#define DLM_API_INDEX_OWNED(entry) OCM_IDX_##entry
#define DLM_API_INDEX_SLOT(entry) OCM_IDX_##entry
#define DLM_API_INDEX_PACKED(entry) OCM_IDX_##entry
#define DLM_API_INDEX_FAST_PACKED(entry) OCM_IDX_##entry
#define DLM_API_INDEX_ERROR(entry) -1

#define DLM_RECORD(opNumber, name, entry, replay, fields)                 \
  class name##Command final : public Command {                            \
   public:                                                                \
    static constexpr int32_t kOp = opNumber;                              \
    static constexpr int kApiIndex = DLM_API_INDEX_##replay(entry);       \
    static constexpr const char *kClassName = #name "Command";            \
    name##Command() : Command(kOp) {}                                     \
    DLM_DESTRUCTOR_##replay(name)                                         \
    void execute(DisplayList *list) override;                             \
    void dump(FILE *file, char *indent) override;                         \
    DLM_MEMBERS(fields)                                                   \
  };
#include "dlm_records.def"

// Every op in one enumeration: DLM_OP_Accum == 34 ...
enum DlmOp : int32_t {
#define DLM_RECORD(opNumber, name, entry, replay, fields) DLM_OP_##name = opNumber,
#include "dlm_records.def"
};
