/*
 * Runs one 9x9 number puzzle on a scene's artwork: it restores the saved grid or picks a new one,
 * lets the player fill the blank cells, and leaves the scene once the digits match the stored
 * solution. Touches move a cursor and open the pad; a pad key goes through writeDigit, which
 * changes one cell word and flags the glyphs, and the next update refills the batches that render
 * draws. Grid and clock are stored under keys that carry the level. The win is a chain of delayed
 * calls and callbacks that takes and returns the input lock by turns, and unload ends it all.
 */
#include "minigames/MiniGameSudoku.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "engine/GameEngine.h"
#include "engine/SoundEngine.h"
#include "engine/Utility.h"
#include "game/GameEngine_Menu.h"
#include "game/GameInterface.h"
#include "render/TEString.h"
#include "render/TEView.h"
#include "render/TileStringEngine.h"
#include "scene/TEAnchor.h"
#include "scene/TEMeshBatch.h"
#include "scene/TERenderMesh.h"
#include "scene/TEScene.h"

namespace {

// Solution then givens ('0' = blank), row-major, rows from the top.
constexpr const char* kGridText[9][2] = {
    {"931764852826315749475289316568423971143976285792158634257631498389542167614897523",
     "901060802020000740400200016060023000103000205000150030250001008089000060604090503"},
    {"468579132715243896239168574974356218351482769682791345126935487597814623843627951",
     "008079002005000006000108570074006018350000000000091340120900007007014600843607001"},
    {"531287469478369251296415738625834197187956324943172685369541872754628913812793546",
     "031207060478009051000010030620000100000956000003000085060040000750600913010703540"},
    {"865472139274391865391865742726138594183954276459627381918243657542786913637519428",
     "805070109200000060091805702700130004000904000400027001908203650040000003607010408"},
    {"614857932289143576375926841536418729147239685928765314752681493493572168861394257",
     "000850030209103000005006000030418009100200605000060010000000003090072068800004050"},
    {"981563724427189536536724819372856941814297365695431287153942678768315492249678153",
     "000500704420100530000024000372800000810007300600031000150042008760010400200670053"},
    {"163849752528731694497562381351278946974356128682914537715423869846195273239687415",
     "000800000528000094400060380051008046900306008680900530015020009840000273000007000"},
    {"416235978723498651895167243564973812931842567287516394679324185152789436348651729",
     "406205908000090050800000203004000010930002060007010304609304080000000406308050029"},
    {"825671349673489215149532678918345762436728591257916834591263487762894153384157926",
     "000600009000400215040002000918340060030728090050016834000200080762004000300007000"},
};

constexpr float kArtWidth = 480, kArtHeight = 320;
// The point of every piece of artwork that later position changes place.
constexpr CGPoint kArtPivot{193, 160};
// Serves both as the length of the pad's fade and as the delay before a new touch hides the pad.
constexpr float kPadFade = 0.2f;
// Touch-ups up here are off the grid and on the pad's side: they drop the cursor.
constexpr float kCornerX = 390, kCornerY = 180;
// Distance from a finger's starting point at which a touch counts as a drag and closes the pad at
// once.
constexpr float kMoveSlop = 10;

// Pad key corners, measured from the top of the screen.
constexpr float kPadKeys[10][2] = {{365, 164}, {402, 164}, {439, 164}, {365, 196}, {402, 196},
                                   {439, 196}, {365, 228}, {402, 228}, {439, 228}, {366, 267}};

GameEngine_Menu* flow() { return GameEngine_Menu::instance(); }

TEScene* scene() {
    GameEngine_Menu* menu = flow();
    return menu ? menu->scene() : nullptr;
}

// The engine's interaction value works as a lock: anything but 0 means input is held. Without an
// engine nothing can hold it, so the answer is true.
bool inputUnlocked() {
    GameEngine* engine = GameEngine::instance();
    return !engine || engine->userInteraction() == 0;
}

// Builds the word from its lowest byte up, the layout saveState writes, so saves do not depend on
// the machine's byte order or on alignment. Bytes 32, 0, 0, 0 read as 32, pen digit 5.
uint32_t readWord(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// Any number above 8 would do here, since extractFromLocation rejects rows and columns past 8.
constexpr uint32_t kNoCell = 1000;

// A negative value reads 0; NaN and anything past the grid read as outside.
uint32_t toCell(float v) {
    // Converting NaN or a float too large for the target to an unsigned integer is undefined in
    // C++, so both are caught before the cast.
    if (std::isnan(v)) return kNoCell;
    if (v <= 0) return 0;
    if (v >= 1000) return kNoCell;
    return static_cast<uint32_t>(v);
}

}  // namespace

// Turns the text table into numbers once, at program start. In each record bytes 0 to 80 are the
// solution and 81 to 161 the givens, the split the constructor copies by.
const std::array<std::array<int8_t, 162>, 9> MiniGameSudoku::kGrids = [] {
    std::array<std::array<int8_t, 162>, 9> grids{};
    for (size_t g = 0; g < 9; ++g)
        for (size_t i = 0; i < 81; ++i) {
            grids[g][i] = static_cast<int8_t>(kGridText[g][0][i] - '0');
            grids[g][81 + i] = static_cast<int8_t>(kGridText[g][1][i] - '0');
        }
    return grids;
}();

MiniGameSudoku::MiniGameSudoku() {
    GameEngine* engine = GameEngine::instance();
    // 1. The artwork of the scene's root.
    TERenderNode* root = scene() ? scene()->rootNode() : nullptr;
    std::vector<TERenderNode*> takenOut;
    // Finds a named mesh under the root, keeps a reference and makes sure it has an anchor. With
    // `stays` false the mesh is also listed for removal from the scene, because this class then
    // draws it itself. A missing mesh leaves the field null, which is why later uses test for it.
    auto take = [&](Ref<TERenderMesh>& field, const std::string& name, bool stays) {
        auto* mesh = root ? dynamic_cast<TERenderMesh*>(root->firstChildNamed(name)) : nullptr;
        if (!mesh) return;
        field = Ref<TERenderMesh>(mesh);
        if (!mesh->anchor()) {
            auto anchor = makeRef<TEAnchor>();
            anchor->setSize({kArtWidth, kArtHeight});
            // The anchor point is given as a fraction of the artwork's size, 193/480 and 160/320.
            // Setting a position later therefore moves that point of the picture, and whatever is
            // painted there, onto the target.
            anchor->setAnchor({kArtPivot.x / kArtWidth, kArtPivot.y / kArtHeight});
            mesh->setAnchor(anchor);
        }
        if (!stays) takenOut.push_back(mesh);
    };
    // The two pad pictures remain children of the root, so render does not draw them; only their
    // alpha is changed here.
    take(nodeInputDigit_, "InputDigit", true);
    take(nodeInputNote_, "InputNote", true);
    take(nodeCursorRow_, "CursorRow", false);
    take(nodeCursorColumn_, "CursorColumn", false);
    take(nodeCursorDigitCenter_, "CursorDigitCenter", false);
    take(nodeCursorGrid_, "CursorGrid", false);
    take(nodeCursorDigitUp_, "CursorDigitUp", false);
    take(nodeCursorDigitDown_, "CursorDigitDown", false);
    take(nodeCursorDigitRight_, "CursorDigitRight", false);
    take(nodeCursorDigitLeft_, "CursorDigitLeft", false);
    take(nodeHighlight_, "DigitHighlight", false);
    for (int d = 1; d <= 9; ++d) {
        take(arrayOfDigit_[d - 1], "Digit" + std::to_string(d), false);
        take(arrayOfDigitPen_[d - 1], "DigitPen" + std::to_string(d), false);
        take(arrayOfDigitNote_[d - 1], "DigitNote" + std::to_string(d), false);
    }
    for (Ref<TERenderMesh>* unused : {&nodeCursorGrid_, &nodeCursorDigitUp_, &nodeCursorDigitDown_,
                                      &nodeCursorDigitRight_, &nodeCursorDigitLeft_})
        if (*unused) (*unused)->setAlphaFloat(0);
    // Removed in one go after all lookups. The references taken above keep the meshes alive once
    // the root lets go of them.
    if (root && !takenOut.empty()) root->removeChilds(takenOut);

    // 2. The pad's touch areas and the glyph batches.
    if (engine) {
        // The ten keys start disabled and hidden; setViewsShown turns them on together with the
        // pad picture. They carry no texture of their own, as the picture shows the keys.
        for (int i = 0; i < 10; ++i) {
            TEView* view = engine->allocViewWithIdent(kViewFirstDigit + i);
            if (!view) continue;
            view->setAnchor(1);
            view->setSize({37, 32});
            view->setTextureMapping({{0, 704}, {58, 58}});
            view->setNoTexture(true);
            view->setRollover(true);
            view->removeAllSounds();
            // Half the key's size is added to get its centre, and y is flipped because the table
            // counts from the top. The first key, corner (365, 164), lands at (383, 140).
            view->setPosition({std::floor(kPadKeys[i][0] + 18.5f), std::floor(320 - (kPadKeys[i][1] + 16))});
            view->setEnabled(false);
            view->setHidden(true);
        }
    }
    for (unsigned i = 0; i < kBatchCount; ++i) {
        auto batch = makeRef<TEMeshBatch>();
        batch->setTextureFilterMode(GL_NEAREST);
        batches_.push_back(batch);
    }
    currentBatch_ = batches_.front().get();

    // 3. The level and its keys.
    sudokuLevel_ = levelForVariable(MiniGameKit::variableInteger(kLevelVariable));
    // The level is part of each key, so the three levels keep separate grids and clocks. The keys
    // must be set before loadState reads through them.
    const std::string prefix = "sudokugamestate" + std::to_string(sudokuLevel_);
    keyFull_ = prefix + "full";
    keyFix_ = prefix + "fix";
    keyInput_ = prefix + "input";
    keyTimer_ = prefix + "timer";

    // 4. A variant of the level, replaced by a saved one below.
    const unsigned variant = Utility::randomUnsignedInteger(2);
    // Three records belong to each level: level 2 with variant 1 reads record 3 * 1 + 1 = 4. The
    // variant is capped at 2 so that the index stays inside the level's three.
    const auto& record = kGrids[3 * (sudokuLevel_ - 1) + (variant > 2 ? 2 : variant)];
    std::memcpy(full_.data(), record.data(), 81);
    std::memcpy(fix_.data(), record.data() + 81, 81);
    entries_.fill(0);

    // 5. Pen mode, pad hidden, no cursor.
    currentInputNode_ = nodeInputDigit_.get();
    noteMode_ = false;
    if (nodeInputDigit_) nodeInputDigit_->setAlphaFloat(0);
    if (nodeInputNote_) nodeInputNote_->setAlphaFloat(0);

    // 6. The saved grid and clock.
    loadState();

    // 7.
    refreshDigits_ = true;
    if (TileStringEngine* strings = TileStringEngine::getInstance()) {
        // The clock is created only when its ident is still free. Otherwise clock_ stays null,
        // updateTimer then does nothing, and unload leaves the existing string alone.
        if (!strings->stringWithIdent(kStringClock)) clock_ = strings->allocStringUsingPreRenderedFont(kStringClock);
        if (clock_) {
            clock_->setAnchor(2);
            clock_->setPosition({193, 321});
            clock_->setRenderOutline(true);
            clock_->setRenderShadow(false);
        }
    }
    // Taken at the end of the setup so that the first updateTimer adds only the time since this
    // point, not the whole play time so far.
    lastUpdatePlayTime_ = flow() ? flow()->playTime() : 0;
    refreshTimer();
    restartYawn();
}

MiniGameSudoku::~MiniGameSudoku() { unload(); }

// ---- Levels and saves

unsigned MiniGameSudoku::levelForVariable(int value) {
    // An unset level is played as level 1, and whatever is neither 0, 1 nor 2 as level 3, so the
    // result stays within the nine records.
    if (value == 0) return 1;
    if (value == 1 || value == 2) return static_cast<unsigned>(value);
    return 3;
}

// std::to_chars gives the shortest text that reads back as exactly the same double, whatever the
// locale, so saving and loading does not shift the clock. 64 characters are ample for that form.
std::string MiniGameSudoku::timerText(double seconds) {
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, seconds);
    return std::string(text, result.ptr);
}

// Accepts only text that is a number from its first character to its last, finite and not
// negative. "12.5" gives 12.5, while "12.5x" or "-1" gives false and sets the value to 0.
bool MiniGameSudoku::timerFromText(const std::string& text, double* seconds) {
    double value = 0;
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    const bool ok = result.ec == std::errc() && result.ptr == end && std::isfinite(value) && value >= 0;
    *seconds = ok ? value : 0;
    return ok;
}

// Checks a saved grid before any of it is copied: 81 solution bytes, 81 givens and 81 words of
// four bytes, 324 in all. Each solution digit must be 1 to 9, each given must be blank or agree
// with the solution, and no word may have bits outside the pen and note masks.
bool MiniGameSudoku::isStateValid(const Data& full, const Data& fix, const Data& input) {
    if (full.length() != 81 || fix.length() != 81 || input.length() != 324) return false;
    for (size_t i = 0; i < 81; ++i) {
        const auto solution = static_cast<int8_t>(full.bytes()[i]);
        const auto given = static_cast<int8_t>(fix.bytes()[i]);
        if (solution < 1 || solution > 9) return false;
        if (given != 0 && given != solution) return false;
        if (readWord(input.bytes() + 4 * i) & ~(kPenBits | kNoteBits)) return false;
    }
    return true;
}

// Replaces the grid chosen by the constructor only if all three saved blocks pass together, so
// solution, givens and entries cannot come from different grids. Having no saved blocks at all is
// the normal first visit and gives no message.
void MiniGameSudoku::loadState() {
    GameEngine_Menu* menu = flow();
    if (menu) {
        const Data full = menu->miscDataForKey(keyFull_);
        const Data fix = menu->miscDataForKey(keyFix_);
        const Data input = menu->miscDataForKey(keyInput_);
        if (isStateValid(full, fix, input)) {
            std::memcpy(full_.data(), full.bytes(), 81);
            std::memcpy(fix_.data(), fix.bytes(), 81);
            for (size_t i = 0; i < 81; ++i) entries_[i] = readWord(input.bytes() + 4 * i);
        } else if (!full.empty() || !fix.empty() || !input.empty()) {
            // Left as stored: the next save replaces it.
            std::fprintf(stderr, "MiniGameSudoku: saved grid %s is damaged; a new grid is played\n",
                         keyFull_.c_str());
        }
    }
    // The clock is read on its own, whether or not the saved grid was accepted.
    const std::string text = MiniGameKit::variableString(keyTimer_);
    if (!text.empty() && !timerFromText(text, &timerValue_))
        std::fprintf(stderr, "MiniGameSudoku: saved clock %s is not a time; the clock starts at 0\n",
                     keyTimer_.c_str());
}

// Does nothing after unload, when the keys have been emptied and a save would go under an empty
// name.
void MiniGameSudoku::saveState() {
    GameEngine_Menu* menu = flow();
    if (!menu || unloaded_) return;
    std::vector<uint8_t> input(324);
    // Writes the lowest byte first, the order readWord expects.
    for (size_t i = 0; i < 81; ++i)
        for (size_t b = 0; b < 4; ++b) input[4 * i + b] = static_cast<uint8_t>(entries_[i] >> (8 * b));
    menu->setMiscData(Data(full_.data(), full_.size()), keyFull_);
    menu->setMiscData(Data(fix_.data(), fix_.size()), keyFix_);
    menu->setMiscData(Data(std::move(input)), keyInput_);
    menu->setVariable(keyTimer_, timerText(timerValue_));
    menu->saveGameState();
}

// Called once the puzzle is won, so the next visit to this level finds no save and plays a freshly
// chosen variant from a clock of 0.
void MiniGameSudoku::removeState() {
    GameEngine_Menu* menu = flow();
    if (!menu || unloaded_) return;
    menu->removeMiscDataForKey(keyFull_);
    menu->removeMiscDataForKey(keyFix_);
    menu->removeMiscDataForKey(keyInput_);
    menu->removeVariable(keyTimer_);
}

// ---- The grid

int MiniGameSudoku::digitFixFromRow(uint32_t row, uint32_t column) const {
    // Cells are stored row by row: row 2, column 3 is index 21. A row or column past 8 reads as
    // blank here and in the two lookups below, so callers need not test the range first.
    return row > 8 || column > 8 ? 0 : fix_[row * 9 + column];
}

int MiniGameSudoku::digitFullFromRow(uint32_t row, uint32_t column) const {
    return row > 8 || column > 8 ? 0 : full_[row * 9 + column];
}

uint32_t MiniGameSudoku::wordFromRow(uint32_t row, uint32_t column) const {
    return row > 8 || column > 8 ? 0 : entries_[row * 9 + column];
}

// The digit a cell counts as: its given if it has one, else its pen digit, else 0. Notes do not
// count. In a cell word bit d is pen digit d and bit d + 10 is note d, so pen 5 is 32 and note 5
// is 32768.
int MiniGameSudoku::digitFromRow(uint32_t row, uint32_t column) const {
    const int given = digitFixFromRow(row, column);
    if (given >= 1 && given <= 9) return given;
    const uint32_t word = wordFromRow(row, column);
    for (int d = 1; d <= 9; ++d)
        if (word & (1u << d)) return d;
    return 0;
}

bool MiniGameSudoku::hasNote(unsigned digit, uint32_t row, uint32_t column) const {
    return digit >= 1 && digit <= 9 && (wordFromRow(row, column) & (1u << (digit + 10)));
}

// Applies a pad key to the cursor's cell, with 0 erasing it. False means that there is no cursor,
// the digit is out of range or the cell holds a given. A pen digit replaces everything in the
// cell; a note replaces a pen digit but otherwise toggles, so note 3 followed by note 7 keeps both
// and a second note 3 removes the first.
bool MiniGameSudoku::writeDigit(unsigned digit) {
    if (!isCursorValid() || digit > 9 || digitFixFromRow(cursorRow_, cursorColumn_) != 0) return false;
    uint32_t& cell = entries_[cursorRow_ * 9 + cursorColumn_];
    uint32_t word = 0;
    if (digit == 0)
        word = 0;
    else if (penMode())
        word = 1u << digit;
    else if (cell & kPenBits)
        word = 1u << (digit + 10);
    else
        word = cell ^ (1u << (digit + 10));
    // Writing the pen digit already there, or erasing a blank cell, still succeeds but makes no
    // sound and causes no redraw.
    if (word == cell) return true;
    cell = word;
    refreshDigits_ = true;
    playSound(digit > 0 ? kSoundWriting : kSoundErasing);
    return true;
}

// Compares with the stored solution, not with the rules for rows, columns and boxes. A blank or a
// lone note reads as 0 and so can never match.
bool MiniGameSudoku::isSudokuValid() const {
    for (uint32_t r = 0; r < 9; ++r)
        for (uint32_t c = 0; c < 9; ++c)
            if (digitFromRow(r, c) != digitFullFromRow(r, c)) return false;
    return true;
}

// ---- Geometry

CGPoint MiniGameSudoku::positionFromRow(uint32_t row, uint32_t column) {
    // Centre of a cell, with y growing upwards: row 0 is at the top, y = 31 + 32 * 8 = 287, and
    // row 8 at y = 31. Columns are 37 apart, starting at x = 45.
    return {45.0f + 37.0f * static_cast<float>(column), 31.0f + 32.0f * (8.0f - static_cast<float>(row))};
}

// The inverse of positionFromRow, shifted by half a cell so that a centre falls in the middle of
// its range: y = 287 gives 8 - 7.5 = 0.5, row 0. Points above or left of the grid go to the first
// row or column, while those below or to the right are refused and leave the outputs untouched.
bool MiniGameSudoku::extractFromLocation(CGPoint location, uint32_t* row, uint32_t* column) {
    const uint32_t r = toCell(8.0f - (location.y - 47.0f) / 32.0f);
    const uint32_t c = toCell((location.x - 26.5f) / 37.0f);
    if (r > 8 || c > 8) return false;
    *row = r;
    *column = c;
    return true;
}

// ---- Frames

void MiniGameSudoku::update() {
    if (unloaded_) return;
    updateTimer();
    // However many cells have changed since the last frame, the glyphs are rebuilt at most once
    // per frame.
    if (refreshDigits_) rebuildDigits();
    TERenderMesh* bars[3] = {nodeCursorRow_.get(), nodeCursorColumn_.get(), nodeCursorDigitCenter_.get()};
    if (!isCursorValid()) {
        for (TERenderMesh* bar : bars)
            if (bar) bar->setAlphaFloat(0);
        return;
    }
    const CGPoint at = positionFromRow(cursorRow_, cursorColumn_);
    // The row bar moves only up and down, the column bar only sideways, and the centre piece takes
    // both. For row 2, column 3 the cell is at (156, 223), the row bar at (193, 223) and the
    // column bar at (156, 160).
    const CGPoint places[3] = {{kArtPivot.x, at.y}, {at.x, kArtPivot.y}, at};
    for (int i = 0; i < 3; ++i) {
        if (!bars[i]) continue;
        if (bars[i]->anchor()) bars[i]->anchor()->setPosition(places[i]);
        bars[i]->setAlphaFloat(1);
    }
}

// Empties all the batches and adds the glyphs again cell by cell. A given hides whatever is in the
// cell's word, and a pen digit hides notes.
void MiniGameSudoku::rebuildDigits() {
    refreshDigits_ = false;
    for (const Ref<TEMeshBatch>& batch : batches_) batch->reset();
    currentBatch_ = batches_.empty() ? nullptr : batches_.front().get();
    for (uint32_t r = 0; r < 9; ++r)
        for (uint32_t c = 0; c < 9; ++c) {
            const CGPoint at = positionFromRow(r, c);
            const int given = digitFixFromRow(r, c);
            const uint32_t word = wordFromRow(r, c);
            if (given >= 1 && given <= 9) {
                addGlyph(arrayOfDigit_[given - 1].get(), at);
            } else if (word & kPenBits) {
                addGlyph(arrayOfDigitPen_[digitFromRow(r, c) - 1].get(), at);
            } else {
                // All notes of a cell are added at the same point, the cell's centre.
                for (unsigned d = 1; d <= 9; ++d)
                    if (word & (1u << (d + 10))) addGlyph(arrayOfDigitNote_[d - 1].get(), at);
            }
        }
}

// One mesh serves all cells that show its digit, so it is moved to the cell just before it is
// added. Filling continues in the current batch until that is full, then goes to the first batch
// with room.
void MiniGameSudoku::addGlyph(TERenderMesh* glyph, CGPoint at) {
    if (!glyph || !glyph->anchor()) return;
    TEMeshBatch* target = currentBatch_ && !currentBatch_->isFull() ? currentBatch_ : nullptr;
    for (size_t i = 0; !target && i < batches_.size(); ++i)
        if (!batches_[i]->isFull()) target = batches_[i].get();
    // Every batch full: the glyph is dropped.
    if (!target) return;
    currentBatch_ = target;
    glyph->anchor()->setPosition(at);
    target->addNode(glyph);
}

void MiniGameSudoku::render() {
    if (unloaded_) return;
    for (TERenderMesh* bar : {nodeCursorRow_.get(), nodeCursorColumn_.get(), nodeCursorDigitCenter_.get()})
        if (bar) bar->render();
    for (const Ref<TEMeshBatch>& batch : batches_)
        if (!batch->isEmpty()) batch->render();
}

// ---- Clock

void MiniGameSudoku::updateTimer() {
    if (!clock_) return;
    const double now = flow() ? flow()->playTime() : lastUpdatePlayTime_;
    // Time stands still while input is locked and after the win. The last reading is still moved
    // forward below, so a locked stretch is skipped rather than added once the lock opens.
    if (!winner_ && inputUnlocked()) {
        timerValue_ += now - lastUpdatePlayTime_;
        refreshTimer();
    }
    lastUpdatePlayTime_ = now;
}

// Whole minutes and whole seconds, rounded down: 125.9 gives 2 minutes and 5 seconds, shown as "2
// : 05". The cap at 59 keeps a rounding error in the subtraction from showing 60.
std::string MiniGameSudoku::clockText(double seconds) {
    const double minutes = std::floor(seconds / 60);
    double rest = std::floor(seconds - 60 * minutes);
    if (rest > 59) rest = 59;
    char text[48];
    std::snprintf(text, sizeof text, "%d : %02d", static_cast<int>(minutes), static_cast<int>(rest));
    return text;
}

void MiniGameSudoku::refreshTimer() {
    if (clock_) clock_->setString(clockText(timerValue_));
}

// ---- Touches

void MiniGameSudoku::touchesBegan(const TouchSet& touches, Event*) {
    GameEngine* engine = GameEngine::instance();
    if (!engine || unloaded_ || engine->viewSelectionDetection()) return;
    // Hiding is delayed so that a quick tap from cell to cell does not make the pad flicker:
    // showInput, called when the finger lifts, cancels this call if it is still waiting.
    kit_.perform(selector(&MiniGameSudoku::hideInput), kPadFade);
    for (const Ref<Touch>& touch : touches) {
        uint32_t r = 0, c = 0;
        if (extractFromLocation(engine->locationInGLView(touch.get()), &r, &c)) setCursor(r, c);
    }
}

void MiniGameSudoku::touchesMoved(const TouchSet& touches, Event*) {
    GameEngine* engine = GameEngine::instance();
    if (!engine || unloaded_ || engine->viewSelectionDetection()) return;
    for (const Ref<Touch>& touch : touches) {
        const CGPoint at = engine->locationInGLView(touch.get());
        const CGPoint from = engine->initialLocationInGLView(touch.get());
        // A drag does not wait for the delayed call from touchesBegan; hideInput cancels that one
        // as it runs.
        if (CGPointDistance(at, from) >= kMoveSlop) hideInput();
        uint32_t r = 0, c = 0;
        if (extractFromLocation(at, &r, &c)) setCursor(r, c);
    }
}

// Decides what a finished touch means: dropping the cursor, erasing by double tap, or showing or
// hiding the pad. The cursor itself was already placed by touchesBegan or touchesMoved.
void MiniGameSudoku::touchesEnded(const TouchSet& touches, Event* event) {
    GameEngine* engine = GameEngine::instance();
    if (!engine || unloaded_ || engine->viewSelectionDetection() || touches.empty()) return;
    if (engine->userInteraction() != 0 || winner_) return;
    // While another finger of the event is not among the ended ones the gesture is not over, so
    // nothing is decided yet.
    if (event)
        for (const Ref<Touch>& touch : event->allTouches())
            if (!touchSetContains(touches, touch.get())) return;
    const Touch* touch = touches.front().get();
    const CGPoint at = engine->locationInGLView(touch);
    if (at.x > kCornerX && at.y > kCornerY) {
        removeCursor();
        return;
    }
    uint32_t r = 0, c = 0;
    // A double tap erases only when it ends on the cursor's own cell and the player has written
    // something there. A given in that cell makes writeDigit refuse, and then nothing is saved.
    if (touch->tapCount() == 2 && isCursorValid() && extractFromLocation(at, &r, &c) && r == cursorRow_ &&
        c == cursorColumn_ && wordFromRow(r, c) != 0) {
        if (writeDigit(0)) {
            restartYawn();
            saveState();
        }
        return;
    }
    // This looks at the cursor, not at where the finger lifted, so a tap beside the grid also
    // opens the pad again if the chosen cell can be written.
    if (isCursorValid() && digitFixFromRow(cursorRow_, cursorColumn_) == 0)
        showInput();
    else
        hideInput();
}

// ---- Pad

void MiniGameSudoku::viewTouchUpInside(TEView* view) {
    if (!view || unloaded_) return;
    const int ident = view->ident();
    if (ident >= kViewFirstDigit && ident < kViewToggle) {
        // Pressing a digit key counts as activity and starts the wait for the yawn afresh, even if
        // the cell refuses the digit.
        restartYawn();
        // The key's distance from the first ident, plus 1, is the digit. A winning entry is not
        // saved, since the win ends by removing the saved grid.
        if (writeDigit(static_cast<unsigned>(ident - kViewFirstDigit + 1))) {
            if (isSudokuValid())
                startWinnerAnimation();
            else
                saveState();
        }
    } else if (ident == kViewToggle) {
        // The old picture is switched off before currentInputNode_ changes, or the pictures of
        // both modes would show together.
        if (currentInputNode_) currentInputNode_->setAlphaFloat(0);
        noteMode_ = !noteMode_;
        currentInputNode_ = noteMode_ ? nodeInputNote_.get() : nodeInputDigit_.get();
        if (currentInputNode_) currentInputNode_->setAlphaFloat(1);
    }
}

void MiniGameSudoku::setViewsShown(bool shown) {
    GameEngine* engine = GameEngine::instance();
    if (!engine) return;
    for (int ident = kViewFirstDigit; ident <= kViewToggle; ++ident)
        if (TEView* view = engine->viewWithIdent(ident)) {
            view->setEnabled(shown);
            view->setHidden(!shown);
        }
}

// Cancels both pending calls first, above all the delayed hideInput from touchesBegan, which would
// otherwise close the pad again just after it opened.
void MiniGameSudoku::showInput() {
    kit_.cancel(selector(&MiniGameSudoku::showInput));
    kit_.cancel(selector(&MiniGameSudoku::hideInput));
    setViewsShown(true);
    if (currentInputNode_) currentInputNode_->alphaTo(1, 1, 0, kPadFade);
}

// The keys stop responding at once while the picture is still fading. Both pictures are faded, so
// the current mode does not matter.
void MiniGameSudoku::hideInput() {
    kit_.cancel(selector(&MiniGameSudoku::showInput));
    kit_.cancel(selector(&MiniGameSudoku::hideInput));
    setViewsShown(false);
    for (TERenderMesh* pad : {nodeInputDigit_.get(), nodeInputNote_.get()})
        if (pad) pad->alphaTo(0, 1, 0, kPadFade);
}

void MiniGameSudoku::removeCursor() {
    setCursor(kNoCursor, kNoCursor);
    hideInput();
}

// ---- Yawn

void MiniGameSudoku::restartYawn() {
    kit_.cancel(selector(&MiniGameSudoku::startSoundYawn));
    kit_.perform(selector(&MiniGameSudoku::startSoundYawn), static_cast<float>(30 + Utility::randomUnsignedInteger(30)));
}

void MiniGameSudoku::stopYawn() { kit_.cancel(selector(&MiniGameSudoku::startSoundYawn)); }

void MiniGameSudoku::startSoundYawn() {
    // Returning without restarting ends the cycle for good once the grid is solved. When input is
    // merely locked, the sound is skipped but the next wait still begins.
    if (winner_ || isSudokuValid()) return;
    if (inputUnlocked()) playSound(kSoundYawn);
    restartYawn();
}

// ---- Shake

void MiniGameSudoku::sceneDidShow() {
    didShakeTriggered_ = false;
    if (GameEngine* engine = GameEngine::instance())
        engine->startAccelerometerShakeTarget(this, selector(&MiniGameSudoku::didShake));
}

void MiniGameSudoku::sceneWillHide() {
    if (GameEngine* engine = GameEngine::instance()) engine->stopAccelerometer();
    removeCursor();
}

// The flag keeps a continued shake from opening a second question; either answer, or the scene
// being shown again, clears it.
void MiniGameSudoku::didShake() {
    if (didShakeTriggered_ || winner_ || unloaded_) return;
    didShakeTriggered_ = true;
    removeCursor();
    GameEngine_Menu* menu = flow();
    AlertView* alert = menu ? menu->interfaceAlertView() : nullptr;
    // With no way to ask the player, the shake is treated as a no and nothing is erased.
    if (!alert) {
        eraseNo(nullptr);
        return;
    }
    const std::string message = menu->localizedMenuString(kAlertMessage).value_or(std::string());
    alert->showWithType(1, message, this, selector(&MiniGameSudoku::eraseYes), selector(&MiniGameSudoku::eraseNo),
                        nullptr);
}

// Clears the player's pen digits and notes; the givens and the running clock stay. The emptied
// grid is saved right away, so leaving now does not bring the old entries back.
void MiniGameSudoku::eraseYes(Object*) {
    entries_.fill(0);
    saveState();
    refreshDigits_ = true;
    didShakeTriggered_ = false;
}

void MiniGameSudoku::eraseNo(Object*) { didShakeTriggered_ = false; }

// ---- Win

void MiniGameSudoku::startWinnerAnimation() {
    winner_ = true;
    removeCursor();
    kit_.lockInput();
    kit_.perform(selector(&MiniGameSudoku::winnerPlaySound), 1.0f);
}

void MiniGameSudoku::winnerPlaySound() {
    GameEngine* engine = GameEngine::instance();
    SoundEngine* sounds = engine ? engine->soundEngine() : nullptr;
    // Without sound the next step is called directly, otherwise the chain would stop here with
    // input still locked.
    if (!sounds) {
        winnerSoundDidStop();
        return;
    }
    sounds->startSound(kSoundWin, 1.0f, this, selector(&MiniGameSudoku::winnerSoundDidStop));
}

// Reached from the sound engine's callback, hence the test for unload: kit_.unload has by then
// given back the lock, and a second release would be one too many. Input is unlocked before the
// zone's action runs.
void MiniGameSudoku::winnerSoundDidStop() {
    if (unloaded_) return;
    kit_.unlockInput();
    kit_.triggerReservedZone(kWinnerZone, selector(&MiniGameSudoku::winnerActionDidStop));
}

// Takes the lock again for the closing pause once the zone's action is over; winnerDelayDidStop
// returns it.
void MiniGameSudoku::winnerActionDidStop() {
    if (unloaded_) return;
    kit_.lockInput();
    kit_.perform(selector(&MiniGameSudoku::winnerDelayDidStop), 2.0f);
}

void MiniGameSudoku::winnerDelayDidStop() {
    kit_.unlockInput();
    // The save is removed before the scene changes, because after unload removeState does nothing.
    removeState();
    MiniGameKit::loadPreviousScene();
}

// ---- Leaving

void MiniGameSudoku::unload() {
    if (unloaded_) return;
    // Set before anything is torn down, so a second call, such as the destructor's, returns at
    // once and late callbacks that test the flag do nothing.
    unloaded_ = true;
    GameEngine* engine = GameEngine::instance();
    if (engine) engine->cancelPreviousPerformRequestsWithTarget(this);
    stopYawn();
    // Cancels the delayed calls and gives back the lock the win holds.
    kit_.unload();
    if (engine)
        for (int ident = kViewFirstDigit; ident <= kViewToggle; ++ident) engine->removeViewWithIdent(ident);
    // A null clock_ means this object created no string, so there is none to release.
    if (clock_) {
        if (TileStringEngine* strings = TileStringEngine::getInstance()) strings->releaseString(kStringClock);
        clock_ = nullptr;
    }
    for (auto* glyphs : {&arrayOfDigit_, &arrayOfDigitPen_, &arrayOfDigitNote_})
        for (Ref<TERenderMesh>& glyph : *glyphs) glyph = nullptr;
    // Points at one of the batches without owning it, so it is cleared before they are released.
    currentBatch_ = nullptr;
    batches_.clear();
    currentInputNode_ = nullptr;
    for (Ref<TERenderMesh>* mesh :
         {&nodeInputDigit_, &nodeInputNote_, &nodeCursorRow_, &nodeCursorColumn_, &nodeCursorDigitCenter_,
          &nodeCursorGrid_, &nodeCursorDigitUp_, &nodeCursorDigitDown_, &nodeCursorDigitRight_,
          &nodeCursorDigitLeft_, &nodeHighlight_})
        *mesh = nullptr;
    keyFull_.clear();
    keyFix_.clear();
    keyInput_.clear();
    keyTimer_.clear();
}

// Plays once at full volume without looping, and stays silent when there is no engine or sound
// engine.
void MiniGameSudoku::playSound(const char* name) {
    GameEngine* engine = GameEngine::instance();
    if (SoundEngine* sounds = engine ? engine->soundEngine() : nullptr)
        sounds->startSoundVolumeLoop(name, 1.0f, false);
}
