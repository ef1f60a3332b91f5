#pragma once

#include <memory>
#include <string>

class CRUNOArtist;

// A catalogue for measuring: a root "CD" with `artists` artist nodes (about a fifth of them
// nested one or two levels below others), `discs` discs spread over the artists and
// `tracks` tracks spread over the discs. Texts are realistic in length and mix: Japanese
// (code page 932, with ①, ～ and half-width katakana) and Latin titles, CDDB-style media
// ids, tables of contents with one offset per track, track times "%02d:%02d". The same
// arguments always give the same catalogue.
std::unique_ptr<CRUNOArtist> GenerateCatalogue(int artists, int discs, int tracks, unsigned seed);

// Appends `discs` plain discs to `artist`, titled "<prefix> <n>", each with `tracks` tracks
// "Track 1".. of 04:00: the large, uniform artists of the window benchmarks.
void AddPlainDiscs(CRUNOArtist& artist, const std::string& prefix, int discs, int tracks);
