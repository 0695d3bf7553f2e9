// Label-image intake: the check of a plug-in's first argument and its
// conversion into M x N int32 labels, column-major (element (r, c) at
// c*M + r). 0 is background.
#ifndef LABELMEX_COMMON_LABEL_IMAGE_H
#define LABELMEX_COMMON_LABEL_IMAGE_H

#include <cstdint>

#include "host_api.h"

// Ends the call unless `a` is real, non-empty and non-sparse, and then
// unless it has two dimensions.
void check_label_argument(const mxArray* a);

// Whether `a` is a matrix: no dimension beyond the second other than 1.
// Hosts report pages of a stack as further columns, so a stack would
// otherwise pass for one wide image.
bool is_two_dimensional(const mxArray* a);

// The size rule: *M and *N (outputs) receive the row and column counts as
// int32. Ends the call when the image holds 2^31 elements or more, which the
// int32 index arithmetic of the kernels cannot address, and when either
// count is below 1.
void label_image_size(const mxArray* a, int32_t* M, int32_t* N);

// Writes the M*N elements of `a` into `destination` as int32 labels, in
// index order. Ends the call when the element class is not one of the
// eight real numeric classes, before any element is read or written.
void convert_label_image(const mxArray* a, int32_t M, int32_t N, int32_t* destination);

#endif
