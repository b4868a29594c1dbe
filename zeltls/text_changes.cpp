#include "text_changes.hpp"

#include <algorithm>
#include <tuple>
#include <utility>

namespace zelt {

namespace {

// The text is held in pieces of a balanced tree (a treap: a tree in the
// order of the text, and a heap in random priorities), each node holding
// its subtree's bytes and line ends. A position's line is then found by
// one walk down, and a change is two cuts and two joins, each as long as
// the tree is deep. A piece is short, so that cutting one costs little.
constexpr std::size_t PieceRoom = 1024;
constexpr std::uint32_t NoPiece = UINT32_MAX;

struct Piece {
    std::string text;
    std::uint64_t priority = 0;
    std::uint32_t left = NoPiece;
    std::uint32_t right = NoPiece;
    std::size_t lineEnds = 0;         // of the piece's own text
    std::size_t treeBytes = 0;        // of the subtree that the piece heads
    std::size_t treeLineEnds = 0;
};

// A line end is "\r\n", "\n" or "\r", as the editor and the service count
// them. No cut between pieces ever parts a "\r\n", so the line ends of a
// text are those of its pieces, each counted alone.
struct PieceTree {
    std::vector<Piece> pieces;  // pieces no longer in the tree stay, emptied
    std::uint32_t root = NoPiece;
    std::uint64_t seed = 0x243F6A8885A308D3;  // the priorities are the same on every run
};

// Every LF, and every CR but one before a LF; in one pass without a
// branch, which the compiler turns into a few vector instructions for
// many bytes at once.
std::size_t LineEndsIn(std::string_view text)
{
    if (text.empty()) return 0;
    std::size_t count = text.back() == '\n' || text.back() == '\r';
    for (std::size_t at = 0; at + 1 < text.size(); ++at) {
        const auto lineFeed = static_cast<std::size_t>(text[at] == '\n');
        const auto carriageReturn = static_cast<std::size_t>(text[at] == '\r');
        const auto beforeLineFeed = static_cast<std::size_t>(text[at + 1] == '\n');
        count += lineFeed + carriageReturn * (1 - beforeLineFeed);
    }
    return count;
}

// Just behind the `count`th line end of `text` (from 1), which has so many.
std::size_t BehindLineEnd(std::string_view text, std::size_t count)
{
    std::size_t at = 0;
    for (; count > 0; ++at)
        if (text[at] == '\n' || (text[at] == '\r' && (at + 1 == text.size() || text[at + 1] != '\n'))) --count;
    return at;
}

std::size_t Bytes(const PieceTree& tree, std::uint32_t piece) { return piece == NoPiece ? 0 : tree.pieces[piece].treeBytes; }

std::size_t LineEnds(const PieceTree& tree, std::uint32_t piece)
{
    return piece == NoPiece ? 0 : tree.pieces[piece].treeLineEnds;
}

void Update(PieceTree& tree, std::uint32_t at)
{
    Piece& piece = tree.pieces[at];
    piece.treeBytes = Bytes(tree, piece.left) + piece.text.size() + Bytes(tree, piece.right);
    piece.treeLineEnds = LineEnds(tree, piece.left) + piece.lineEnds + LineEnds(tree, piece.right);
}

// splitmix64
std::uint64_t NextPriority(PieceTree& tree)
{
    std::uint64_t z = (tree.seed += 0x9E3779B97F4A7C15);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EB;
    return z ^ (z >> 31);
}

std::uint32_t NewPiece(PieceTree& tree, std::string text)
{
    Piece piece;
    piece.lineEnds = LineEndsIn(text);
    piece.text = std::move(text);
    piece.priority = NextPriority(tree);
    tree.pieces.push_back(std::move(piece));
    const auto at = static_cast<std::uint32_t>(tree.pieces.size() - 1);
    Update(tree, at);
    return at;
}

std::uint32_t Join(PieceTree& tree, std::uint32_t front, std::uint32_t back)
{
    if (front == NoPiece) return back;
    if (back == NoPiece) return front;
    if (tree.pieces[front].priority > tree.pieces[back].priority) {
        const std::uint32_t right = Join(tree, tree.pieces[front].right, back);
        tree.pieces[front].right = right;
        Update(tree, front);
        return front;
    }
    const std::uint32_t left = Join(tree, front, tree.pieces[back].left);
    tree.pieces[back].left = left;
    Update(tree, back);
    return back;
}

// The first `offset` bytes of the subtree, and the rest. Inside a piece,
// the piece's tail becomes a piece of its own.
std::pair<std::uint32_t, std::uint32_t> Cut(PieceTree& tree, std::uint32_t at, std::size_t offset)
{
    if (at == NoPiece) return {NoPiece, NoPiece};
    const std::size_t leftBytes = Bytes(tree, tree.pieces[at].left);
    const std::size_t ownEnd = leftBytes + tree.pieces[at].text.size();
    if (offset <= leftBytes) {
        const auto [front, back] = Cut(tree, tree.pieces[at].left, offset);
        tree.pieces[at].left = back;
        Update(tree, at);
        return {front, at};
    }
    if (offset >= ownEnd) {
        const auto [front, back] = Cut(tree, tree.pieces[at].right, offset - ownEnd);
        tree.pieces[at].right = front;
        Update(tree, at);
        return {at, back};
    }
    std::string tail = tree.pieces[at].text.substr(offset - leftBytes);
    tree.pieces[at].text.resize(offset - leftBytes);
    tree.pieces[at].lineEnds = LineEndsIn(tree.pieces[at].text);
    const std::uint32_t tailPiece = NewPiece(tree, std::move(tail));
    const std::uint32_t back = Join(tree, tailPiece, tree.pieces[at].right);
    tree.pieces[at].right = NoPiece;
    Update(tree, at);
    return {at, back};
}

// Pieces of at most PieceRoom bytes, or one more where a "\r\n" would be
// parted, joined into one subtree.
std::uint32_t TreeOf(PieceTree& tree, std::string_view text)
{
    std::uint32_t root = NoPiece;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t length = std::min(PieceRoom, text.size() - at);
        if (at + length < text.size() && text[at + length - 1] == '\r' && text[at + length] == '\n') ++length;
        root = Join(tree, root, NewPiece(tree, std::string(text.substr(at, length))));
        at += length;
    }
    return root;
}

// The bytes of the subtree from `from` up to `to`, appended to `out`.
void AppendBytes(const PieceTree& tree, std::uint32_t at, std::size_t from, std::size_t to, std::string& out)
{
    if (at == NoPiece || from >= to) return;
    const Piece& piece = tree.pieces[at];
    const std::size_t leftBytes = Bytes(tree, piece.left);
    const std::size_t ownEnd = leftBytes + piece.text.size();
    if (from < leftBytes) AppendBytes(tree, piece.left, from, std::min(to, leftBytes), out);
    if (from < ownEnd && to > leftBytes) {
        const std::size_t begin = std::max(from, leftBytes) - leftBytes;
        out.append(piece.text, begin, std::min(to, ownEnd) - leftBytes - begin);
    }
    if (to > ownEnd) AppendBytes(tree, piece.right, std::max(from, ownEnd) - ownEnd, to - ownEnd, out);
}

// Frees the text of a subtree that left the tree.
void Release(PieceTree& tree, std::uint32_t at)
{
    if (at == NoPiece) return;
    std::string().swap(tree.pieces[at].text);
    Release(tree, tree.pieces[at].left);
    Release(tree, tree.pieces[at].right);
}

// Where `line` starts, or the end of the text when it has fewer lines.
std::size_t LineStart(const PieceTree& tree, std::size_t line)
{
    std::size_t offset = 0;
    for (std::uint32_t at = tree.root; at != NoPiece && line > 0;) {
        const Piece& piece = tree.pieces[at];
        if (LineEnds(tree, piece.left) >= line) {
            at = piece.left;
            continue;
        }
        line -= LineEnds(tree, piece.left);
        offset += Bytes(tree, piece.left);
        if (piece.lineEnds >= line) return offset + BehindLineEnd(piece.text, line);
        line -= piece.lineEnds;
        offset += piece.text.size();
        at = piece.right;
    }
    return line == 0 ? offset : Bytes(tree, tree.root);
}

// The byte offset of a position: the line is read from its start for no
// more than its units can take (four bytes a unit at most), so that a
// change near the start of a long line does not read all of it.
std::size_t OffsetOf(const PieceTree& tree, ClientPosition position, PositionEncoding encoding)
{
    const std::size_t start = LineStart(tree, position.line);
    const std::size_t next = LineStart(tree, std::size_t{position.line} + 1);
    const std::uint64_t most = 4 * std::uint64_t{position.character} + 4;
    std::string line;
    AppendBytes(tree, tree.root, start, start + static_cast<std::size_t>(std::min<std::uint64_t>(next - start, most)), line);
    line.resize(std::min(line.size(), line.find_first_of("\r\n")));
    return start + BytesOfUnits(line, position.character, encoding);
}

char FirstByte(const PieceTree& tree, std::uint32_t at)
{
    if (at == NoPiece) return 0;
    while (tree.pieces[at].left != NoPiece) at = tree.pieces[at].left;
    return tree.pieces[at].text.front();
}

char LastByte(const PieceTree& tree, std::uint32_t at)
{
    if (at == NoPiece) return 0;
    while (tree.pieces[at].right != NoPiece) at = tree.pieces[at].right;
    return tree.pieces[at].text.back();
}

void Replace(PieceTree& tree, const TextChange& change, PositionEncoding encoding)
{
    const std::size_t start = OffsetOf(tree, change.start, encoding);
    const std::size_t end = std::max(start, OffsetOf(tree, change.end, encoding));
    auto [front, rest] = Cut(tree, tree.root, start);
    auto [gone, back] = Cut(tree, rest, end - start);
    Release(tree, gone);
    // A "\r\n" that the change makes where it meets the text around it
    // is taken into its own piece.
    std::string text = change.text;
    if (LastByte(tree, front) == '\r' && (text.empty() ? FirstByte(tree, back) : text.front()) == '\n') {
        std::uint32_t carriageReturn = NoPiece;
        std::tie(front, carriageReturn) = Cut(tree, front, Bytes(tree, front) - 1);
        Release(tree, carriageReturn);
        text.insert(text.begin(), '\r');
    }
    if (!text.empty() && text.back() == '\r' && FirstByte(tree, back) == '\n') {
        std::uint32_t lineFeed = NoPiece;
        std::tie(lineFeed, back) = Cut(tree, back, 1);
        Release(tree, lineFeed);
        text += '\n';
    }
    tree.root = Join(tree, Join(tree, front, TreeOf(tree, text)), back);
}

}  // namespace

std::string ApplyChanges(std::string_view text, const std::vector<TextChange>& changes, PositionEncoding encoding)
{
    PieceTree tree;
    tree.root = TreeOf(tree, text);
    for (const TextChange& change : changes) {
        if (change.whole) {
            tree = PieceTree{};
            tree.root = TreeOf(tree, change.text);
        } else {
            Replace(tree, change, encoding);
        }
    }
    std::string result;
    result.reserve(Bytes(tree, tree.root));
    AppendBytes(tree, tree.root, 0, Bytes(tree, tree.root), result);
    return result;
}

}  // namespace zelt
