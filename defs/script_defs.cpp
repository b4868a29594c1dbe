/*
 * Holds the unit name table and the text helpers that are not inline in the header. Names are
 * found by unit number, cut to the system's length limit and compared without regard to case,
 * while labels are built from a prefix and an offset. Nothing here keeps state between calls.
 */
#include "script_defs.hpp"

namespace zelt {

// The position is the unit number, so an entry inserted or dropped in the middle would rename
// every unit after it. Placeholders such as "Unit34" stand at their own number, which helps to
// check the order. An entry too few would still compile and leave an empty name at the end.
const std::array<std::string_view, UnitCount> UnitNames = {
    "Footman", "Grunt", "Peasant", "Peon", "Ballista", "Catapult", "Knight", "Ogre",
    "Archer", "Axethrower", "Mage", "Death Knight", "Paladin", "Ogre-Mage", "Dwarves",
    "Goblin Sapper", "Attacking Peasant", "Attacking Peon", "Ranger", "Berserker",
    "Alleria", "Teron Gorefiend", "Kurdan and Sky'ree", "Dentarg", "Khadgar",
    "Grom Hellscream", "Human Tanker", "Orc Tanker", "Human Transport", "Orc Transport",
    "Elven Destroyer", "Troll Destroyer", "Battleship", "Juggernaught", "Unit34",
    "Deathwing", "Unit36", "Unit37", "Gnomish Submarine", "Giant Turtle",
    "Gnomish Flying Machine", "Goblin Zepplin", "Gryphon Rider", "Dragon", "Turalyon",
    "Eye of Kilrogg", "Danath", "Khorgath Bladefist", "Unit48", "Cho'gall", "Lothar",
    "Gul'dan", "Uther Lightbringer", "Zuljin", "Unit54", "Skeleton", "Demon", "Critter",
    "Farm", "Pig Farm", "Human Barracks", "Orc Barracks", "Church", "Altar of Storms",
    "Human Scout Tower", "Orc Scout Tower", "Stables", "Ogre Mound", "Gnomish Inventor",
    "Goblin Alchemist", "Gryphon Aviary", "Dragon Roost", "Human Shipyard", "Orc Shipyard",
    "Town Hall", "Great Hall", "Elven Lumber Mill", "Troll Lumber Mill", "Human Foundry",
    "Orc Foundry", "Mage Tower", "Temple of the Damned", "Human Blacksmith",
    "Orc Blacksmith", "Human Refinery", "Orc Refinery", "Human Oil Platform",
    "Orc Oil Platform", "Keep", "Stronghold", "Castle", "Fortress", "Gold Mine",
    "Oil Patch", "Human Start", "Orc Start", "Human Guard Tower", "Orc Guard Tower",
    "Human Cannon Tower", "Orc Cannon Tower", "Circle of Power", "Dark Portal",
    "Runestone", "Human Wall", "Orc Wall", "Corpse", "Unit106", "Unit107", "Unit108",
    "Unit109", "Peasant with Wood", "Peon with Wood", "Peasant with Gold", "Peon with Gold",
    "Human Tanker full", "Orc Tanker full", "Construction on Land",
    "Construction Human Shipyard ", "Construction Orc Shipyard",
    "Construction Human Oil Platform", "Construction Orc Oil Platform",
    "Construction Human Refinery", "Construction Orc Refinery",
    "Construction Human Foundry", "Construction Orc Foundry", "Construction Human Wall",
    "Construction Orc Wall", "Unit127", "Unit128", "Unit129", "Unit130", "Unit131",
    "Unit132", "Unit133", "Unit134", "Unit135", "Unit136", "Unit137", "Unit138",
};

std::string ShortText(std::string_view text)
{
    // substr clamps the count: 300 characters give 255, while 20 or none come back whole.
    return std::string(text.substr(0, ShortTextCapacity));
}

// A name is mostly written as it was the first time: characters that
// are the same need no folding.
bool SameTextNoCase(std::string_view left, std::string_view right)
{
    // Equal sizes also keep right[at] in range in the loop; two empty texts are equal.
    if (left.size() != right.size()) return false;
    for (std::size_t at = 0; at < left.size(); ++at)
        if (left[at] != right[at] && FoldCase(left[at]) != FoldCase(right[at])) return false;
    return true;
}

// The offset 284 is 0x011C, so "Prog_" gives "Prog_011C".
std::string MakeLabel(std::string_view prefix, ImageOffset value)
{
    // PutLabel checks no bounds, so the string must have its full length first; each '0' is
    // overwritten.
    std::string label(prefix.size() + LabelDigitCount, '0');
    PutLabel(label.data(), prefix, value);
    return label;
}

}  // namespace zelt
