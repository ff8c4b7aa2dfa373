#pragma once
// The foundation library's classes module: streams and the compressed
// container, the settings file component, typed value lists and option
// objects, threads and thread-safe containers, class field lists and variant
// comparers.

#include "jxClassesFieldList.h"
#include "jxClassesIniFile.h"
#include "jxClassesPersistent.h"
#include "jxClassesStreams.h"
#include "jxClassesStrings.h"
#include "jxClassesThreads.h"
#include "jxClassesVariants.h"
