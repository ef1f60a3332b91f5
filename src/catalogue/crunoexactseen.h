#pragma once

// Whether any record of the process has been given an exact text (see crunoexact.h). A save
// looks for exact texts in every record only once one has been: a catalogue that never had
// one, as nearly every catalogue, costs its save no walk.
namespace RUNOExactSeen {

void Note();
bool Any();

}  // namespace RUNOExactSeen
