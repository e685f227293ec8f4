// Preprocessor selection over the rows of the API table: a row's name is
// marked by defining PREFIX_name as OCM_MARKED (or OCM_MARKED_WITH(value)),
// and the expansions of the table ask for the mark.
#pragma once

#define OCM_CAT(a, b) OCM_CAT_(a, b)
#define OCM_CAT_(a, b) a##b
#define OCM_SECOND(a, b, ...) b
#define OCM_THIRD(a, b, c, ...) c
#define OCM_SECOND_OF(...) OCM_SECOND(__VA_ARGS__)
#define OCM_THIRD_OF(...) OCM_THIRD(__VA_ARGS__)

#define OCM_MARKED ~, 1, ~
#define OCM_MARKED_WITH(value) ~, 1, value

// 1 when probe expands to a mark, else 0.
#define OCM_IS_MARKED(probe) OCM_SECOND_OF(probe, 0, ~)
// The value of a mark made with OCM_MARKED_WITH.
#define OCM_MARK_VALUE(probe) OCM_THIRD_OF(probe, ~, ~)

// OCM_WHEN(flag)(text): text when flag is 1; OCM_UNLESS the other way round.
#define OCM_WHEN(flag) OCM_CAT(OCM_WHEN_, flag)
#define OCM_WHEN_0(...)
#define OCM_WHEN_1(...) __VA_ARGS__
#define OCM_UNLESS(flag) OCM_CAT(OCM_UNLESS_, flag)
#define OCM_UNLESS_0(...) __VA_ARGS__
#define OCM_UNLESS_1(...)
