// The parameter set of a context as plain numbers, key by key, for comparisons.
#ifndef QAE_TEST_PARAM_VALUES_H
#define QAE_TEST_PARAM_VALUES_H

#include <vector>

#include "QelvoAeParameters.h"

// Every value a key's member holds, entry after entry (tables row after row).
inline std::vector<double> MemberValues(QelvoAe& ctx, const ParamKey& k)
{
    std::vector<double> v;
    switch (k.kind) {
    case ParamKind::SCALAR:
    case ParamKind::CLAMPED_SCALAR:
        v.push_back(*k.ints(ctx, 0));
        break;
    case ParamKind::INT_LIST:
        v.assign(k.ints(ctx, 0), k.ints(ctx, 0) + k.held);
        break;
    case ParamKind::FLOAT_LIST:
        v.assign(k.floats(ctx), k.floats(ctx) + k.held);
        break;
    case ParamKind::TABLE_ROWS:
    case ParamKind::COUNTED_ROWS:
        for (int32_t r = 0; r < k.held; ++r) {
            v.insert(v.end(), k.ints(ctx, r), k.ints(ctx, r) + k.count);
        }
        break;
    case ParamKind::INDEXED:
        for (int32_t i = 0; i < k.held; ++i) {
            v.push_back(*k.ints(ctx, i));
        }
        break;
    }
    return v;
}

#endif
