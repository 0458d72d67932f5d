#pragma once
// The names the program shows for the medium codes of the data engine, and
// the speed each medium family calls 1X.

#include <QString>

// "CD R", "DVD + R DL" ...; every code the engine reports has a name, others "UNKNOWN".
QString MediumName(int code);
// The 1X figure in KB/s of a medium code's family (CD, DVD, Blu-ray and HD DVD).
double FamilyOneX(int medium_code);
