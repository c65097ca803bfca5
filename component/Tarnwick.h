// Module Tarnwick: a reusable OpenPGP component on top of the SDK binding.
// This header brings in every public call of the component.
#pragma once

#include "component/Decoding.h"
#include "component/Encoding.h"
#include "component/KeyGeneration.h"
#include "component/KeyImport.h"
#include "component/KeyInfo.h"
#include "component/LastError.h"
#include "component/Progress.h"
#include "component/RandomPool.h"
#include "component/SdkSearch.h"
#include "component/TarnwickCore.h"
#include "component/UserIDChange.h"
#include "component/Version.h"
