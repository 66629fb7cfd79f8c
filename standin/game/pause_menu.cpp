#include "pause_menu.h"

#include "game_heap.h"
#include "game_night.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>

namespace standin {
namespace {

// Each routine's saved registers and stack, and where the test of its
// argument's state sends a page that is not to be drawn.
constexpr Reg kPageWeightSaved[] = {Reg::rsi, Reg::rdi, Reg::rbx};
constexpr std::uint32_t kPageWeightStack = 0x30;
constexpr std::size_t kPageWeightSkip = 0x54;
constexpr Reg kPauseRowSaved[] = {Reg::rsi, Reg::rdi};
constexpr std::uint32_t kPauseRowStack = 0x28;
constexpr std::size_t kPauseRowSkip = 0x37;

// A routine's argument: the object it draws, whether to draw it (not when
// negative), and where it draws: the weight in pounds, or a row's text.
constexpr std::size_t kArgumentObject = 0x0;
constexpr std::size_t kArgumentState = 0x10;
constexpr std::size_t kArgumentDrawnWeight = 0x18;
constexpr std::size_t kArgumentDrawnText = 0x20;
constexpr std::size_t kDrawnTextSize = 64;
// The page: its kind, and its data.
constexpr std::size_t kPageKind = 0x8;
constexpr std::size_t kPageData = 0x10;
constexpr std::uint32_t kStatsPage = 0xF180DAF4;
constexpr std::uint32_t kMapPage = 0x3C51E0A7;
// The page's data: its kind, and its weight record.
constexpr std::size_t kDataKind = 0x8;
constexpr std::size_t kDataWeightRecord = 0x28;
constexpr std::uint32_t kWeightData = 1;
constexpr std::uint32_t kMoneyData = 2;
// The weight record: its type, and the pounds; the type's tag.
constexpr std::size_t kRecordType = 0x0;
constexpr std::size_t kRecordPounds = 0x8;
constexpr std::size_t kTypeTag = 0x1C;
constexpr std::uint32_t kWeightRecordType = 0x8000000B;
constexpr std::uint32_t kMoneyRecordType = 0x80000004;
// A row: the address of its text hash, with the row's tag 16 bytes before.
constexpr std::size_t kRowText = 0x0;
constexpr std::size_t kRowTag = 0x0;
constexpr std::size_t kRowHash = 0x10;
constexpr std::uint32_t kBodyFatRow = 0x453BA79D;
constexpr std::uint32_t kStaminaRow = 0x2B7E9014;

// The objects of one page as the game lays them out.
struct PageObjects {
    alignas(16) std::byte weight_argument[0x20] = {};
    alignas(16) std::byte page[0x20] = {};
    alignas(16) std::byte data[0x40] = {};
    alignas(16) std::byte record[0x10] = {};
    alignas(16) std::byte type[0x20] = {};
    alignas(16) std::byte stamina_argument[0x60] = {};
    alignas(16) std::byte stamina_row[0x10] = {};
    alignas(16) std::byte stamina_text[0x20] = {};
    alignas(16) std::byte body_fat_argument[0x60] = {};
    alignas(16) std::byte body_fat_row[0x10] = {};
    alignas(16) std::byte body_fat_text[0x20] = {};
};

constexpr std::int32_t kToBeDrawn = 0;

void build_row(std::byte* argument, std::byte* row, std::byte* text, std::uint32_t tag,
               std::uint32_t hash) {
    put<const std::byte*>(argument + kArgumentObject, row);
    put(argument + kArgumentState, kToBeDrawn);
    put<const std::byte*>(row + kRowText, text + kRowHash);
    put(text + kRowTag, tag);
    put(text + kRowHash, hash);
}

void build_page(PageObjects& objects, const PauseScene& scene) {
    put<const std::byte*>(objects.weight_argument + kArgumentObject, objects.page);
    put(objects.weight_argument + kArgumentState, kToBeDrawn);
    put(objects.page + kPageKind, scene.kind == PageKind::other_page ? kMapPage : kStatsPage);
    put<const std::byte*>(objects.page + kPageData, objects.data);
    put(objects.data + kDataKind, scene.kind == PageKind::other_data ? kMoneyData : kWeightData);
    if (scene.kind != PageKind::no_weight_record) {
        put<const std::byte*>(objects.data + kDataWeightRecord, objects.record);
    }
    put<const std::byte*>(objects.record + kRecordType, objects.type);
    put(objects.record + kRecordPounds, scene.pounds);
    put(objects.type + kTypeTag,
        scene.kind == PageKind::other_record_type ? kMoneyRecordType : kWeightRecordType);
    build_row(objects.stamina_argument, objects.stamina_row, objects.stamina_text, kStaminaRow,
              kStaminaText);
    build_row(objects.body_fat_argument, objects.body_fat_row, objects.body_fat_text,
              scene.body_fat_tagged ? kBodyFatRow : kStaminaRow,
              kLevelWordTexts[std::clamp(scene.level, 0, 3)]);
}

std::string drawn_text(const std::byte* argument) {
    return reinterpret_cast<const char*>(argument + kArgumentDrawnText);
}

// The start both routines have in build 1.0.2.1: their frame, the test of
// the state of their argument (rcx) with the argument kept in rsi, and a short
// jump to the skip path at skip_at while the state is negative. drawing then
// calls the C++ part; both ways leave the frame, the skip path returning 0.
void place_menu_routine(GameImage& image, std::uint64_t offset, std::span<const Reg> saved,
                        std::uint32_t stack, std::size_t skip_at,
                        const std::function<void(CodeBuilder&)>& drawing) {
    CodeBuilder code(image.address(offset));
    code.begin_framed_function(saved, stack);
    code.bytes({0x83, 0x79, 0x10, 0x00}); // cmp dword [rcx+10h], 0: the state
    code.bytes({0x48, 0x89, 0xCE});       // mov rsi, rcx
    const std::size_t skip_from = code.size() + 2;
    code.bytes({0x78, static_cast<std::uint8_t>(skip_at - skip_from)}); // js: the skip path
    drawing(code);
    code.nop(); // the call returns to an instruction, not into the epilogue
    code.leave_frame(saved, stack);
    if (code.size() > skip_at || skip_at - skip_from > 0x7F) {
        throw std::logic_error("a pause menu routine runs into its skip path");
    }
    while (code.size() < skip_at) {
        code.bytes({0xCC});
    }
    code.bytes({0x31, 0xC0}); // xor eax, eax
    code.leave_frame(saved, stack);
    code.end_function();
    image.place(code);
}

} // namespace

PauseMenu::PauseMenu(GameImage& image, const TextSystem& texts)
    : texts_(texts), weight_routine_(reinterpret_cast<Routine>(image.address(kPageWeightOffset))),
      row_routine_(reinterpret_cast<Routine>(image.address(kPauseRowOffset))) {
    // kPageWeightStart: the C++ part gets the argument, where it draws, and self.
    place_menu_routine(image, kPageWeightOffset, kPageWeightSaved, kPageWeightStack,
                       kPageWeightSkip, [this](CodeBuilder& code) {
                           code.bytes({0x48, 0x8D, 0x56, 0x18}); // lea rdx, [rsi+18h]
                           code.mov(Reg::r8, reinterpret_cast<std::uintptr_t>(this));
                           code.mov(Reg::rax, reinterpret_cast<std::uintptr_t>(&draw_weight));
                           code.call(Reg::rax);
                       });
    // kPauseRowStart: the C++ part gets the argument and self.
    place_menu_routine(image, kPauseRowOffset, kPauseRowSaved, kPauseRowStack, kPauseRowSkip,
                       [this](CodeBuilder& code) {
                           code.mov(Reg::rdx, reinterpret_cast<std::uintptr_t>(this));
                           code.mov(Reg::rax, reinterpret_cast<std::uintptr_t>(&draw_row));
                           code.call(Reg::rax);
                       });
}

PauseMenu::~PauseMenu() {
    stop_drawing();
}

PauseScreen PauseMenu::draw(const PauseScene& scene) const {
    PauseScreen screen;
    GameNight::on_game_thread([&] { screen = build_and_draw(scene); });
    return screen;
}

void PauseMenu::start_drawing(int threads, const PauseScene& scene) {
    if (drawing_.exchange(true)) {
        throw std::logic_error("the pause menu is being drawn already");
    }
    for (int i = 0; i < threads; ++i) {
        drawers_.emplace_back([this, scene] {
            while (drawing_.load()) {
                build_and_draw(scene);
            }
        });
    }
}

void PauseMenu::stop_drawing() {
    drawing_.store(false);
    for (std::thread& drawer : drawers_) {
        drawer.join();
    }
    drawers_.clear();
}

PauseScreen PauseMenu::build_and_draw(const PauseScene& scene) const {
    const auto objects = std::make_unique<PageObjects>();
    build_page(*objects, scene);
    weight_routine_(objects->weight_argument);
    row_routine_(objects->stamina_argument);
    row_routine_(objects->body_fat_argument);
    ++pages_drawn_;
    return {get<std::uint32_t>(objects->weight_argument + kArgumentDrawnWeight),
            drawn_text(objects->stamina_argument), drawn_text(objects->body_fat_argument),
            reinterpret_cast<std::uintptr_t>(objects->record),
            get<std::uint32_t>(objects->record + kRecordPounds)};
}

// A weight page draws its record's pounds; any other page draws none.
std::uint64_t PauseMenu::draw_weight(const std::byte* argument, std::byte* drawn,
                                     const PauseMenu*) {
    const auto* page = get<const std::byte*>(argument + kArgumentObject);
    const auto* data = get<const std::byte*>(page + kPageData);
    const auto* record = get<const std::byte*>(data + kDataWeightRecord);
    const bool weights = get<std::uint32_t>(page + kPageKind) == kStatsPage &&
                         get<std::uint32_t>(data + kDataKind) == kWeightData && record != nullptr;
    put(drawn, weights ? get<std::uint32_t>(record + kRecordPounds) : std::uint32_t{0});
    return 1;
}

// The text the row's hash names, looked up as the game's screens do.
std::uint64_t PauseMenu::draw_row(std::byte* argument, const PauseMenu* self) {
    const auto* row = get<const std::byte*>(argument + kArgumentObject);
    const auto* hash_at = get<const std::byte*>(row + kRowText);
    const std::string text = self->texts_.look_up(get<std::uint32_t>(hash_at));
    const std::size_t length = std::min(text.size(), kDrawnTextSize - 1);
    std::memcpy(argument + kArgumentDrawnText, text.data(), length);
    put(argument + kArgumentDrawnText + length, '\0');
    return 1;
}

} // namespace standin
