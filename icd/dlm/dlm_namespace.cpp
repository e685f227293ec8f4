// List names: the free-interval ring and its tree, the name hash and the
// operations that take the list lock.
#include "dlm/dlm_name_tree.h"
#include "dlm_list.h"
#include "dlm_namespace.h"
#include "glob/glob_heap.h"
#include "glob_context.h"
#include "ogl_error.h"

#include <new>

namespace {

template <typename T> T *heapNew() { return static_cast<T *>(vtGlob_heap.alloc(sizeof(T))); }

void releaseList(DisplayList *list) {
  if (list) list->release();
}

// Links interval after at in the ring.
void linkAfter(NameInterval *at, NameInterval *interval) {
  interval->prev = at;
  interval->next = at->next;
  at->next->prev = interval;
  at->next = interval;
}

// The next treap priority (xorshift).
uint32_t nextPriority(uint32_t &seed) {
  // A nonzero seed does not turn into 0 here, while a seed of 0 would stay 0 and give every
  // interval the same priority.
  seed ^= seed << 13;
  seed ^= seed >> 17;
  seed ^= seed << 5;
  return seed;
}

// Links entry into the ring of bucket.
void linkEntry(ListEntry *&bucket, ListEntry *entry) {
  if (bucket) {
    entry->next = bucket;
    entry->prev = bucket->prev;
    bucket->prev->next = entry;
    bucket->prev = entry;
  } else {
    entry->next = entry->prev = entry;
  }
  bucket = entry;
}

class WriteHold {
 public:
  explicit WriteHold(GlobContextRecord *record) : record_(record) { vtDlm_lockWrite(record_); }
  ~WriteHold() { vtDlm_unlockWrite(record_); }

 private:
  GlobContextRecord *record_;
};

class ReadHold {
 public:
  explicit ReadHold(GlobContextRecord *record) : record_(record) { vtDlm_lockRead(record_); }
  ~ReadHold() { vtDlm_unlockRead(record_); }

 private:
  GlobContextRecord *record_;
};

} // namespace

void *ListNamespace::operator new(size_t size) noexcept { return vtGlob_heap.alloc(size); }
void ListNamespace::operator delete(void *place) { vtGlob_heap.free(place); }

ListNamespace *ListNamespace::create() {
  // The free set starts as the single interval 1 to 0xFFFFFFFF, with 0 outside it. The operations
  // below rely on each name from 1 up being either in a free interval or in the hash.
  NameInterval *all = heapNew<NameInterval>();
  if (!all) return nullptr;
  ListNamespace *names = new ListNamespace;
  if (!names) {
    vtGlob_heap.free(all);
    return nullptr;
  }
  names->nameCount = 0;
  *all = {all, all, 1, 0xFFFFFFFFu, nullptr, nullptr, 0};
  names->freeIntervals = all;
  names->prioritySeed = 0x9E3779B9u;
  all->priority = nextPriority(names->prioritySeed);
  names->intervalRoot = all;
  names->buckets = {names->firstBuckets, DLM_NAME_BUCKET_MASK};
  for (ListEntry *&bucket : names->buckets) bucket = nullptr;
  return names;
}

ListNamespace::~ListNamespace() {
  // removeEntry moves the head of the bucket on, which ends the loop. It does not return names to
  // the free set, which is freed whole afterwards.
  for (ListEntry *&bucket : buckets) {
    while (bucket) removeEntry(bucket);
  }
  if (buckets.slots != firstBuckets) vtGlob_heap.free(buckets.slots);
  buckets = {firstBuckets, DLM_NAME_BUCKET_MASK};
  intervalRoot = nullptr;
  if (NameInterval *interval = freeIntervals) {
    // Cuts the ring open, so that the walk ends at null instead of reading freed intervals.
    interval->prev->next = nullptr;
    while (interval) {
      NameInterval *next = interval->next;
      vtGlob_heap.free(interval);
      interval = next;
    }
  }
  freeIntervals = nullptr;
  nameCount = 0;
}

ListEntry *ListNamespace::find(uint32_t name) {
  ListEntry *first = buckets[name & buckets.mask];
  if (!first) return nullptr;
  ListEntry *entry = first;
  do {
    if (entry->name == name) return entry;
    entry = entry->next;
  } while (entry != first);
  return nullptr;
}

void ListNamespace::insertEntry(ListEntry *entry) {
  // Past the load the hash grows fourfold; when the larger table cannot be
  // had, the names stay where they are (found more slowly).
  const uint64_t slots = uint64_t(buckets.mask) + 1;
  // Callers raise nameCount after this call, hence the + 1. The second test keeps the table to
  // 2^31 slots, so the mask fits 32 bits.
  if (nameCount.load() + 1 > DLM_NAMES_PER_BUCKET * slots && slots * 4 <= (uint64_t(1) << 31)) {
    const uint32_t mask = uint32_t(slots * 4 - 1);
    if (auto *grown = static_cast<ListEntry **>(vtGlob_heap.calloc(size_t(mask) + 1, sizeof(ListEntry *)))) {
      for (ListEntry *&bucket : buckets) {
        // Each entry leaves its old ring before linkEntry overwrites its links. Growing from 64 to
        // 256 slots would move name 200 from slot 8 to slot 200, while name 300 stays in slot 44.
        while (ListEntry *moved = bucket) {
          if (moved->next == moved) {
            bucket = nullptr;
          } else {
            moved->prev->next = moved->next;
            moved->next->prev = moved->prev;
            bucket = moved->next;
          }
          linkEntry(grown[moved->name & mask], moved);
        }
      }
      if (buckets.slots != firstBuckets) vtGlob_heap.free(buckets.slots);
      buckets = {grown, mask};
    }
  }
  linkEntry(buckets[entry->name & buckets.mask], entry);
}

void ListNamespace::removeEntry(ListEntry *entry) {
  ListEntry *&bucket = buckets[entry->name & buckets.mask];
  if (entry->next == entry) {
    bucket = nullptr;
  } else {
    entry->prev->next = entry->next;
    entry->next->prev = entry->prev;
    if (bucket == entry) bucket = entry->next;
  }
  releaseList(entry->list);
  vtGlob_heap.free(entry);
}

NameInterval *ListNamespace::intervalReaching(uint32_t name) { return dlmTreeReaching(intervalRoot, name); }

NameInterval *ListNamespace::intervalAbove(uint32_t name) { return dlmTreeAbove(intervalRoot, name); }

// The name must be free, which is not checked. Taking 5 out of 1 to 9 leaves 1 to 4 and adds 6 to
// 9; a name at either end just shortens the interval. On false nothing has changed.
bool ListNamespace::reserveName(uint32_t name) {
  NameInterval *interval = intervalReaching(name);
  if (!interval) return true; // 0xFFFFFFFF itself: never free to take
  // The last name is tested first so that an interval of one name keeps its first, by which
  // dlmTreeRemove still finds it below.
  if (name == interval->last) {
    --interval->last;
  } else if (name == interval->first) {
    ++interval->first;
  } else {
    NameInterval *upper = heapNew<NameInterval>();
    if (!upper) return false;
    upper->first = name + 1;
    upper->last = interval->last;
    interval->last = name - 1;
    linkAfter(interval, upper);
    upper->priority = nextPriority(prioritySeed);
    dlmTreeInsert(&intervalRoot, upper);
  }
  if (interval->last < interval->first) {
    // Never the top interval, which keeps 0xFFFFFFFF.
    if (freeIntervals == interval) freeIntervals = interval->next;
    interval->prev->next = interval->next;
    interval->next->prev = interval->prev;
    dlmTreeRemove(&intervalRoot, interval);
    vtGlob_heap.free(interval);
  }
  return true;
}

// Keeps free intervals from touching: with 1 to 4 and 6 to 9 free, releasing 5 first makes the
// upper one 5 to 9, then joins both into 1 to 9. On false nothing has changed and the name stays
// in use.
bool ListNamespace::releaseName(uint32_t name) {
  // q: the first interval above name (the top interval holds 0xFFFFFFFF, so
  // there is one); p: the one before it, or none when name is below all.
  NameInterval *q = intervalAbove(name);
  if (!q) return true; // 0xFFFFFFFF itself: never handed out
  NameInterval *p = q == freeIntervals ? nullptr : q->prev;
  if (q->first - name == 1) {
    --q->first;
  } else if (p && p->last + 1 == name) {
    ++p->last;
  } else {
    NameInterval *single = heapNew<NameInterval>();
    if (!single) return false;
    single->first = single->last = name;
    // When name is below all intervals, q->prev is the last one of the ring, so single lands
    // between last and first and must become the new start.
    linkAfter(q->prev, single);
    single->priority = nextPriority(prioritySeed);
    dlmTreeInsert(&intervalRoot, single);
    if (!p) freeIntervals = single;
    p = single;
  }
  NameInterval *after = p ? p->next : nullptr;
  if (p && after != freeIntervals && p->last + 1 == after->first) {
    p->last = after->last;
    after->prev->next = after->next;
    after->next->prev = after->prev;
    dlmTreeRemove(&intervalRoot, after);
    vtGlob_heap.free(after);
  }
  return true;
}

uint32_t ListNamespace::genNames(GlobContextRecord *record, uint32_t range) {
  WriteHold hold(record);
  NameInterval *interval = freeIntervals;
  // The last usable name of an interval: 0xFFFFFFFF is never handed out.
  auto usableLast = [](const NameInterval *i) { return i->last > DLM_LAST_NAME ? DLM_LAST_NAME : i->last; };
  // First fit: with 1 to 4 and 9 upwards free, a range of 5 needs a difference of 4, so 1 to 4
  // (difference 3) is passed over and 9 is returned. The range must be at least 1, or range - 1
  // wraps.
  do {
    if (usableLast(interval) >= interval->first && usableLast(interval) - interval->first >= range - 1) break;
    interval = interval->next;
  } while (interval != freeIntervals);
  if (usableLast(interval) < interval->first || usableLast(interval) - interval->first < range - 1) return 0;

  // Copied because reserveName raises interval->first and frees the interval once it is empty.
  const uint32_t first = interval->first;
  // Names leave the free set one by one as their entries are made, so the
  // names after a failed entry stay free.
  for (uint32_t i = 0; i < range; ++i) {
    ListEntry *entry = heapNew<ListEntry>();
    if (!entry) {
      vtOgl_setError(GL_OUT_OF_MEMORY);
      return 0;
    }
    *entry = {nullptr, nullptr, first + i, nullptr};
    insertEntry(entry);
    ++nameCount;
    reserveName(first + i); // the lowest name of its interval: never splits
  }
  return first;
}

void ListNamespace::define(GlobContextRecord *record, DisplayList *list, uint32_t name) {
  WriteHold hold(record);
  if (ListEntry *entry = find(name)) {
    releaseList(entry->list);
    entry->list = list;
    return;
  }
  ListEntry *entry = heapNew<ListEntry>();
  // The entry comes first because a name reserved without an entry would be neither free nor in
  // use.
  if (!entry || !reserveName(name)) {
    vtGlob_heap.free(entry);
    releaseList(list);
    vtOgl_setError(GL_OUT_OF_MEMORY);
    return;
  }
  *entry = {nullptr, nullptr, name, list};
  insertEntry(entry);
  ++nameCount;
}

void ListNamespace::deleteName(GlobContextRecord *record, uint32_t name) {
  WriteHold hold(record);
  ListEntry *entry = find(name);
  if (!entry) return;
  // This step can fail, so it comes before the entry goes: after a failure the name is still
  // wholly in use.
  if (!releaseName(name)) {
    vtOgl_setError(GL_OUT_OF_MEMORY);
    return;
  }
  removeEntry(entry);
  --nameCount;
}

uint32_t ListNamespace::nextUsedName(GlobContextRecord *record, uint32_t name) {
  WriteHold hold(record);
  if (name >= DLM_LAST_NAME) return 0;
  NameInterval *interval = intervalReaching(name + 1);
  // An interval starting above name + 1 means that name + 1 is in use. Otherwise the whole
  // interval is skipped: with 4 to 9 free, the answer after 3 is 10, in use because free intervals
  // do not touch.
  if (!interval || interval->first > name + 1) return name + 1;
  return interval->last < DLM_LAST_NAME ? interval->last + 1 : 0;
}

bool ListNamespace::isName(GlobContextRecord *record, uint32_t name) {
  ReadHold hold(record);
  return find(name) != nullptr;
}

void ListNamespace::execute(GlobContextRecord *record, uint32_t name) {
  // Held through the whole replay, so no other context can delete or redefine the list meanwhile;
  // lists called from it nest in the same hold.
  ReadHold hold(record);
  ListEntry *entry = find(name);
  if (entry && entry->list) entry->list->execute(record);
}
