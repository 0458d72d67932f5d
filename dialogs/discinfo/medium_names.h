#pragma once
// The names the program shows for the medium codes of the data engine.

#include <QString>

// "CD R", "DVD + R DL" ...; every code the engine reports has a name, others "UNKNOWN".
QString MediumName(int code);
