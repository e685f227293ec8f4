// List names: a namespace maps display-list names to compiled lists for one
// context or a group of sharing contexts. Free names are a sorted ring of
// intervals, so a run of consecutive free names is found without visiting
// names; names in use are entries of a 4096-bucket hash. All access goes
// through the process-wide readers-writer list lock, whose nesting depths
// per context live in the context record.
#pragma once

#include <GL/gl.h>
#include <atomic>
#include <cstddef>
#include <cstdint>

struct DisplayList;
struct GlobContextRecord;

// Reference counted, destroyed (through its virtual destructor) when the
// last reference is released. The count is atomic: contexts on several
// threads take and drop references.
struct DlmRefCounted {
  std::atomic<uint32_t> refCount{1};
  virtual ~DlmRefCounted() = default;
  void addRef() { refCount.fetch_add(1); }
  // True when this released the last reference (the object is gone).
  bool release() {
    if (refCount.fetch_sub(1) != 1) return false;
    delete this;
    return true;
  }
};

enum : uint32_t {
  DLM_NAME_BUCKETS = 4096,
  DLM_NAME_BUCKET_MASK = 0xFFF,
  DLM_LAST_NAME = 0xFFFFFFFE, // 0xFFFFFFFF is never handed out nor defined
  DLM_MAX_NESTING = 64,       // GL_MAX_LIST_NESTING
};

// A run of free names, first to last inclusive; the ring ascends.
struct NameInterval {
  NameInterval *next;
  NameInterval *prev;
  uint32_t first;
  uint32_t last;
};

// A name in use: list is null for a generated name and for an empty list.
struct ListEntry {
  ListEntry *next; // the bucket's ring
  ListEntry *prev;
  uint32_t name;
  DisplayList *list; // holds the only reference
};

struct ListNamespace : DlmRefCounted {
  std::atomic<uint32_t> nameCount; // names with an entry
  NameInterval *freeIntervals;     // lowest interval
  ListEntry *buckets[DLM_NAME_BUCKETS];

  // With the single free interval [1, 0xFFFFFFFF]; null when it cannot be had.
  static ListNamespace *create();
  ~ListNamespace() override;
  static void *operator new(size_t size) noexcept;
  static void operator delete(void *place);

  // Without the lock.
  ListEntry *find(uint32_t name);
  void insertEntry(ListEntry *entry);
  void removeEntry(ListEntry *entry);
  // False (nothing changed) when an interval cannot be allocated.
  bool reserveName(uint32_t name);
  bool releaseName(uint32_t name);

  // Under the write side of the list lock, for the record's context.
  uint32_t genNames(GlobContextRecord *record, uint32_t range);
  // Takes over the caller's reference to list (null: an empty list).
  void define(GlobContextRecord *record, DisplayList *list, uint32_t name);
  void deleteName(GlobContextRecord *record, uint32_t name);
  uint32_t nextUsedName(GlobContextRecord *record, uint32_t name);
  // Under the read side.
  bool isName(GlobContextRecord *record, uint32_t name);
  void execute(GlobContextRecord *record, uint32_t name);
};

// The list lock (record 1 of vtogl_locks) on behalf of a context.
void vtDlm_lockRead(GlobContextRecord *record);
void vtDlm_unlockRead(GlobContextRecord *record);
void vtDlm_lockWrite(GlobContextRecord *record);
void vtDlm_unlockWrite(GlobContextRecord *record);

// The immediate entries of the calls that change and test names; they run
// at once even while a list is compiled.
GLuint vtDlm_glGenLists(GLsizei range);
GLboolean vtDlm_glIsList(GLuint list);
void vtDlm_glDeleteLists(GLuint list, GLsizei range);
