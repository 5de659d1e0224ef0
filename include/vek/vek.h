// Everything vek offers.
#pragma once

#include "vek/curve.h"
#include "vek/extend_printf.h"
#include "vek/field.h"
#include "vek/fieldquadratic.h"
#include "vek/fp.h"
#include "vek/pairing.h"
#include "vek/random.h"
