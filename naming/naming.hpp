// Labels that say what a block is for, and a modder's own names and
// comments carried from an old source to an image. Both give the lister
// plain data (ListingNames): the lister knows nothing of how a name is
// chosen, and a listing with them assembles to the same image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "language_service.hpp"
#include "text_output.hpp"
#include "zeltlist.hpp"

namespace zelt {

// A unit's name as a word of a label: its letters and digits, an
// apostrophe dropped and every other run of characters one '_' between
// words ("Peon with Wood" -> "Peon_with_Wood", "Gul'dan" -> "Guldan").
std::string LabelWordOf(std::string_view unitName);

// Every program and block of the listing of `image`, which lists, named by
// meaning: a program by its first unit ("Footman_Program"); an event's
// start by its first unit and event ("Footman_Die"), a global event by its
// number ("GlobalEvent0"); every other block by the first event whose
// code reaches it from its start before it meets another event's start,
// numbered in the order that code meets them ("Footman_Die_2"). A block's
// name depends only on the events whose code reaches it and on those that
// come before them, so an edit of one event's code renames no block that
// the event does not reach.
ListingNames NamesByMeaning(const std::vector<std::uint8_t>& image);

// `wanted` made unique as zeltmake compares labels, for a source whose
// labels come from several listings: each name in turn, the first to want
// a name keeping it, a later one (or one that names a section) the first
// free of "NAME_2", "NAME_3", ...; an empty name stays empty.
std::vector<std::string> UniqueLabelNames(const std::vector<std::string>& wanted);

// The names and comments of an old source kept for an image.
struct KeptNames {
    ListingNames names;  // every program and block of the image named
    std::size_t keptNames = 0;     // labels of the old source kept
    std::size_t keptComments = 0;  // comment lines and comments behind a line kept
    std::size_t newBlocks = 0;     // blocks of the image that kept no name
};

// The names and comments of the source `oldSource` (called `oldName` in
// messages) for the listing of `image`, which lists: a block of the image
// whose code from its start on runs the same as that of a labelled block
// of the old source, by zeltdiff's classes of code, keeps that label, the
// comment lines above it and the comments of its instructions' lines; a
// unit's line keeps its comments, and so does a program (its name too)
// that the same unit comes first in; the rest is named by meaning. A
// source that does not assemble gets zeltmake's message in `out` and 1.
int KeepNamesOf(std::string_view oldName, std::string_view oldSource, const std::vector<std::uint8_t>& image,
                KeptNames& kept, TextOutput& out);

// "kept 212 names and 340 comments of OLD.src; 3 blocks are new": what a
// run kept, for standard error.
std::string KeptNamesNote(std::string_view oldName, const KeptNames& kept);

// The edits that rename every label of a source by meaning, in place, as
// the names of its image's listing: each definition and every mention,
// each comment and the layout left as they are. A label that stands
// where the listing has no label of its own kind (a second at one place,
// one no code leads to) keeps its name. None for a text that does not
// assemble, or whose image does not list, or that the edits would not
// leave assembling to the same image; none either when every label is
// named so already.
std::vector<TextEdit> EditsNamingByMeaning(const SourceModel& model);

}  // namespace zelt
