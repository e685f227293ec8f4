// List names: a namespace maps display-list names to compiled lists for one
// context or a group of sharing contexts. Free names are a sorted ring of
// intervals, so a run of consecutive free names is found without visiting
// names, indexed by a search tree, so the interval of a name is found
// without walking the ring; names in use are entries of a hash that grows
// with them. Finding, taking and freeing a name thus cost the same however
// many names there are. All access goes through the process-wide
// readers-writer list lock, whose nesting depths per context live in the
// context record.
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
  DLM_NAME_BUCKETS = 4096,      // the hash's first size
  DLM_NAME_BUCKET_MASK = 0xFFF,
  DLM_NAMES_PER_BUCKET = 4,     // the hash grows fourfold past this load
  DLM_LAST_NAME = 0xFFFFFFFE, // 0xFFFFFFFF is never handed out nor defined
  DLM_MAX_NESTING = 64,       // GL_MAX_LIST_NESTING
};

// A run of free names, first to last inclusive; the ring ascends. The same
// intervals form a treap ordered by name (left below, right above) whose
// priorities are heap-ordered, so its depth stays logarithmic.
struct NameInterval {
  NameInterval *next;
  NameInterval *prev;
  uint32_t first;
  uint32_t last;
  NameInterval *left;
  NameInterval *right;
  uint32_t priority;
};

// A name in use: list is null for a generated name and for an empty list.
struct ListEntry {
  ListEntry *next; // the bucket's ring
  ListEntry *prev;
  uint32_t name;
  DisplayList *list; // holds the only reference
};

// The hash's buckets, each a ring of entries: the namespace's own table
// first, a larger one from the heap once the names outgrow it.
struct NameBuckets {
  ListEntry **slots;
  uint32_t mask; // the slot count less one, the count a power of two
  ListEntry *&operator[](uint32_t i) { return slots[i]; }
  ListEntry **begin() { return slots; }
  ListEntry **end() { return slots + mask + 1; }
};

struct ListNamespace : DlmRefCounted {
  std::atomic<uint32_t> nameCount; // names with an entry
  NameInterval *freeIntervals;     // lowest interval
  NameInterval *intervalRoot;      // the treap of the same intervals
  uint32_t prioritySeed;
  NameBuckets buckets;
  ListEntry *firstBuckets[DLM_NAME_BUCKETS];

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
  // The lowest free interval whose last name is at least name, and the
  // lowest whose first name is above name; null when there is none.
  NameInterval *intervalReaching(uint32_t name);
  NameInterval *intervalAbove(uint32_t name);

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
