// Miller's algorithm for the demonstration program's Tate pairings.
#pragma once

#include "vek/curve.h"
#include "vek/field.h"

// res = f(N) / f(D) for the Miller function f of order n of P, whose divisor
// is n(P) - n(O), with N = (numx, numy) and D = (denomx, denomy). All
// coordinates lie in the field of res; P's curve must carry cc_curve_data
// (its a coefficient is read). res is written once, at the end; n is taken
// as unsigned, so only n = 0 and n = 1 give 1. Doubling a running point
// with y = 0 contributes no factor: its vertical tangent cancels against the
// vertical taken at the same abscissa. If a line of the recursion vanishes
// at N the result is 0; if one vanishes at D, it is what the field makes of
// inverting 0. The divisor's points should lie off the multiples of P.
void miller(vek::element *res, vek::point *P, vek::element *numx, vek::element *numy,
            vek::element *denomx, vek::element *denomy, int n);
