#pragma once

struct CJXVersionRecord;

// The program's own version record, built from the project version (runoversion.h).
const CJXVersionRecord& RUNOVersionRecord();
