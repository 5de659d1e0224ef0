// The C interface's settings record: the library's, behind the opaque name.
#pragma once

#include "vek/c/kzg.h"
#include "vek/kzg.h"

struct vek_kzg_settings {
    vek::kzg_settings s;
};
