#pragma once
// Where BDXNewGuidText takes its GUIDs from: random ones, unless a test hands
// out known ones.

#include <QString>

#include <functional>

// Replaces the source of new GUID texts; an empty function brings back the
// random ones.
void SetBDXGuidSourceForTesting(std::function<QString()> ASource);
