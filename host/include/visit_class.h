// The element type behind a class ID, for host-side code that handles
// arrays of any class (the command, the tests, the fuzz targets): one
// switch over the classes here, and a generic visitor at each use.
//
//     visit_label_class(mxGetClassID(a), [&](auto type) {
//         using T = typename decltype(type)::type;
//         ...static_cast<const T*>(mxGetData(a))...
//     }, [] { ... any other class ... });
//
// The visitor and the fallback must return the same type.
#ifndef LABELMEX_VISIT_CLASS_H
#define LABELMEX_VISIT_CLASS_H

#include <cstdint>

#include "mex.h"

namespace embedded_host {

// An element type as a value, which a generic lambda can take.
template <typename T>
struct element_type {
    using type = T;
};

namespace detail {

template <bool with_64_bit, typename Visit, typename Otherwise>
decltype(auto) visit_class(mxClassID class_id, Visit& visit, Otherwise& otherwise)
{
    switch (class_id) {
    case mxINT64_CLASS:
    case mxUINT64_CLASS:
        if constexpr (with_64_bit) {
            if (class_id == mxINT64_CLASS) return visit(element_type<int64_t>{});
            return visit(element_type<uint64_t>{});
        } else {
            return otherwise();
        }
    case mxDOUBLE_CLASS: return visit(element_type<double>{});
    case mxSINGLE_CLASS: return visit(element_type<float>{});
    case mxINT8_CLASS: return visit(element_type<int8_t>{});
    case mxUINT8_CLASS: return visit(element_type<uint8_t>{});
    case mxINT16_CLASS: return visit(element_type<int16_t>{});
    case mxUINT16_CLASS: return visit(element_type<uint16_t>{});
    case mxINT32_CLASS: return visit(element_type<int32_t>{});
    case mxUINT32_CLASS: return visit(element_type<uint32_t>{});
    default: return otherwise();
    }
}

}  // namespace detail

// visit(element_type<T>{}) for the eight classes a label image may have
// (double, single, int8 to uint32: those the plug-ins convert to int32);
// otherwise() for every other class, int64 and uint64 included.
template <typename Visit, typename Otherwise>
decltype(auto) visit_label_class(mxClassID class_id, Visit&& visit, Otherwise&& otherwise)
{
    return detail::visit_class<false>(class_id, visit, otherwise);
}

// The same for the ten numeric classes: the eight, int64 and uint64.
// Logical and char arrays go to otherwise().
template <typename Visit, typename Otherwise>
decltype(auto) visit_numeric_class(mxClassID class_id, Visit&& visit, Otherwise&& otherwise)
{
    return detail::visit_class<true>(class_id, visit, otherwise);
}

}  // namespace embedded_host

#endif
