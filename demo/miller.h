// Miller's algorithm for the demonstration program's Tate pairings.
#pragma once

#include "vek/curve.h"
#include "vek/field.h"

// res = f(N) / f(D) for the Miller function f of order n of P, whose divisor
// is n(P) - n(O), with N = (numx, numy) and D = (denomx, denomy). All
// coordinates lie in the field of res; P's curve must carry cc_curve_data
// (its a coefficient is read). res is written once, at the end; n is taken
// as unsigned and n <= 1 gives 1. A line vanishing at D makes the result
// the field's inverse of zero.
void miller(vek::element *res, vek::point *P, vek::element *numx, vek::element *numy,
            vek::element *denomx, vek::element *denomy, int n);
