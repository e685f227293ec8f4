// Compile functions written once for the calls whose record takes the
// call's values field for field: scalar calls (each argument converted to
// its field's type: int and double to float, GLboolean bytes and the stipple
// pattern kept) and vector calls whose array holds exactly the record's
// fields (glRasterPos2sv, glEvalCoord1dv ...). The tables of marked API rows
// that expand them live in the files of each call group.
#pragma once

#include "dlm/dlm_compile_entries.h"
#include "dlm/dlm_compile_record.h"

#include <tuple>
#include <type_traits>

// The record's value fields in order, as member pointers (from
// dlm_records.def).
template <typename R> struct DlmFields;
#define DLM_FIELD_PTRS(fields) DLM_SEQ_END(DLM_FIELD_PTR_A fields)
#define DLM_FIELD_PTR_A(kind, name, extent) , std::make_tuple(&C::name) DLM_FIELD_PTR_B
#define DLM_FIELD_PTR_B(kind, name, extent) , std::make_tuple(&C::name) DLM_FIELD_PTR_A
#define DLM_FIELD_PTR_A_END
#define DLM_FIELD_PTR_B_END
#define DLM_RECORD(opNumber, name, entry, replay, fields)                       \
  template <> struct DlmFields<name##Command> {                                 \
    using C = name##Command;                                                    \
    static constexpr auto value = std::tuple_cat(std::tuple<>() DLM_FIELD_PTRS(fields)); \
  };
#include "dlm_records.def"
#undef DLM_FIELD_PTRS
#undef DLM_FIELD_PTR_A
#undef DLM_FIELD_PTR_B
#undef DLM_FIELD_PTR_A_END
#undef DLM_FIELD_PTR_B_END

// Stores each value into its field with the field's own conversion (a
// double beyond the float range becomes the infinity of its sign).
template <typename R, typename... V> inline void dlmFillFields(R *record, V... values) {
  static_assert(std::tuple_size_v<decltype(DlmFields<R>::value)> == sizeof...(V), "one value per field");
  std::apply(
      [&](auto... member) {
        ((record->*member = static_cast<std::remove_reference_t<decltype(record->*member)>>(values)), ...);
      },
      DlmFields<R>::value);
}

template <typename R, DlmFlush F, typename Fn, int Index> struct DlmScalarCompile;
template <typename R, DlmFlush F, typename... A, int Index> struct DlmScalarCompile<R, F, void (*)(A...), Index> {
  static void run(A... args) {
    DlmContext *dlm = dlmCompileStart<void (*)(A...)>(Index, args...);
    if (!dlm) return;
    R *record = dlmPlaceRecord<R>(dlm);
    if (!record) return;
    dlmFillFields(record, args...);
    dlmAppendRecord(dlm, record, F);
  }
};

// The array is read only once the record has its place.
template <typename R, typename Fn, int Index> struct DlmVectorCompile;
template <typename R, typename T, int Index> struct DlmVectorCompile<R, void (*)(const T *), Index> {
  static void run(const T *v) {
    DlmContext *dlm = dlmCompileStart<void (*)(const T *)>(Index, v);
    if (!dlm) return;
    R *record = dlmPlaceRecord<R>(dlm);
    if (!record) return;
    constexpr size_t n = std::tuple_size_v<decltype(DlmFields<R>::value)>;
    [&]<size_t... I>(std::index_sequence<I...>) { dlmFillFields(record, v[I]...); }(std::make_index_sequence<n>{});
    dlmAppendRecord(dlm, record, DlmFlush::NO);
  }
};

// Selection over the rows of the API table: a row's name is marked by
// defining PREFIX_name as DLM_MARKED_WITH(value), and the expansions of the
// table ask for the mark.
#define DLM_CAT(a, b) DLM_CAT_(a, b)
#define DLM_CAT_(a, b) a##b
#define DLM_SECOND(a, b, ...) b
#define DLM_THIRD(a, b, c, ...) c
#define DLM_SECOND_OF(...) DLM_SECOND(__VA_ARGS__)
#define DLM_THIRD_OF(...) DLM_THIRD(__VA_ARGS__)
#define DLM_MARKED_WITH(value) ~, 1, value
// 1 when probe expands to a mark, else 0.
#define DLM_IS_MARKED(probe) DLM_SECOND_OF(probe, 0, ~)
// The value of a mark made with DLM_MARKED_WITH.
#define DLM_MARK_VALUE(probe) DLM_THIRD_OF(probe, ~, ~)
// DLM_WHEN(flag)(text): text when flag is 1.
#define DLM_WHEN(flag) DLM_CAT(DLM_WHEN_, flag)
#define DLM_WHEN_0(...)
#define DLM_WHEN_1(...) __VA_ARGS__

// Expanding a table of marks: PREFIX_glCall defined as
// DLM_MARKED_WITH((Call, Record, flush)) defines vtDlm_compileCall.
#define DLM_UNPAREN(...) __VA_ARGS__
#define DLM_EXPAND(...) __VA_ARGS__
#define DLM_SCALAR_ENTRY(name, params, args, mark) DLM_EXPAND(DLM_SCALAR_ENTRY_(name, params, args, DLM_UNPAREN mark))
#define DLM_SCALAR_ENTRY_(...) DLM_SCALAR_ENTRY__(__VA_ARGS__)
#define DLM_SCALAR_ENTRY__(name, params, args, call, rec, flush) \
  void vtDlm_compile##call params { DlmScalarCompile<rec##Command, DlmFlush::flush, OcmFn_##name, OCM_IDX_##name>::run args; }
#define DLM_VECTOR_ENTRY(name, params, args, mark) DLM_EXPAND(DLM_VECTOR_ENTRY_(name, params, args, DLM_UNPAREN mark))
#define DLM_VECTOR_ENTRY_(...) DLM_VECTOR_ENTRY__(__VA_ARGS__)
#define DLM_VECTOR_ENTRY__(name, params, args, call, rec, flush) \
  void vtDlm_compile##call params { DlmVectorCompile<rec##Command, OcmFn_##name, OCM_IDX_##name>::run args; }
