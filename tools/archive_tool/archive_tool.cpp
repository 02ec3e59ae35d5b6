/*
 * Turns the show's archive into files that can be edited and back again, and draws pictures from
 * it. run_archive_tool picks a command from the arguments; a command that writes files sends them
 * through an Outputs object, whose commit comes last. Extracting and packing are a pair: index.txt
 * carries the entry order between them, and pictures and the font are read back by their colours,
 * so both directions must use the same palettes. Failures travel as exceptions to
 * run_archive_tool, which prints them and returns 1.
 */
#include "tools/archive_tool/archive_tool.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "tools/archive_tool/png_io.h"
#include "tools/data/archive_file.h"
#include "tools/data/show_data.h"

namespace tools {

namespace {

namespace fs = std::filesystem;

// A failure of the command, already worded with the file it concerns.
class ToolError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

constexpr const char* index_name = "index.txt";

// `tail` must be given in upper case, since only the end of `s` is converted: `a.kvg` matches
// ".KVG", but nothing matches ".kvg". The conversion takes an unsigned char because toupper is
// undefined for negative values.
bool ends_with(const std::string& s, std::string_view tail) {
    if (s.size() < tail.size()) return false;
    std::string end = s.substr(s.size() - tail.size());
    std::transform(end.begin(), end.end(), end.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return end == tail;
}

std::vector<uint8_t> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ToolError(path.string() + ": cannot open");
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every output goes to a temporary name first; commit() renames them all, and anything not
// committed is removed, so that a failed command leaves no partial output behind.
class Outputs {
  public:
    Outputs() = default;
    // Two copies would both rename or remove the same temporary files, so the list has a single
    // owner.
    Outputs(const Outputs&) = delete;
    Outputs& operator=(const Outputs&) = delete;
    ~Outputs() {
        // The error_code form of remove does not throw for a file that cannot be removed, which
        // matters here because the destructor also runs while a ToolError is on its way up.
        std::error_code ec;
        for (const auto& [temp, final_path] : files_) fs::remove(temp, ec);
    }
    // The temporary file lies beside its destination, `X.png.part` for `X.png`, so the later
    // rename stays within one directory. The pair is recorded before anything is written, so a
    // write that fails halfway is cleaned up as well.
    fs::path temp_for(const fs::path& path) {
        fs::path temp = path;
        temp += ".part";
        files_.emplace_back(temp, path);
        return temp;
    }
    void write(const fs::path& path, const std::vector<uint8_t>& bytes) {
        fs::path temp = temp_for(path);
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        // Flushing brings out errors that buffering would hide until the stream closes. A file
        // that could not be opened is caught here too, as its stream is already in a failed state.
        if (!out.flush()) throw ToolError(path.string() + ": cannot write");
    }
    void commit() {
        // A rename replaces a file that already has the final name. This must come after the last
        // output is written; clearing the list then leaves the destructor nothing to remove.
        for (const auto& [temp, final_path] : files_) fs::rename(temp, final_path);
        files_.clear();
    }

  private:
    std::vector<std::pair<fs::path, fs::path>> files_;
};

struct PictureSize {
    int width = 0, height = 0;
};

// The picture block's size, or an error naming the entry if its bytes do not hold it. Bytes
// after the pixels are allowed, as the show allows them, and left out of the PNG.
PictureSize picture_size(const StoredEntry& e, const std::string& file) {
    if (e.data.size() < 4)
        throw ToolError(file + ": picture " + e.name + " is shorter than its header");
    // The block stores the height first and the width second, low byte first, while PictureSize
    // has the width first. The bytes C8 00 40 01 are a picture 320 wide and 200 high.
    PictureSize s{e.data[2] | e.data[3] << 8, e.data[0] | e.data[1] << 8};
    if (s.width == 0 || s.height == 0 ||
        e.data.size() < 4 + static_cast<size_t>(s.width * s.height))
        throw ToolError(file + ": picture " + e.name + " does not hold " + std::to_string(s.width) +
                        " x " + std::to_string(s.height) + " pixels");
    return s;
}

// Palette parts are 6-bit values. Copying the top two bits into the low end stretches them over
// the full range: 63 becomes 252 + 3 = 255, 32 becomes 128 + 2 = 130 and 0 stays 0. An index
// outside 0 to 255, or a palette that is not 768 bytes, gives black, so callers need not check
// either.
std::array<uint8_t, 3> eight_bit(const std::vector<uint8_t>& palette, int index) {
    std::array<uint8_t, 3> c{};
    if (index < 0 || index > 255 || palette.size() != 768) return c;
    for (size_t k = 0; k < 3; ++k) {
        int v = palette[static_cast<size_t>(index) * 3 + k] & 63;
        c[k] = static_cast<uint8_t>(v << 2 | v >> 4);
    }
    return c;
}

// The 256 colours a picture's PNG is given: its view of the palette entry (all black when the
// entry is missing).
std::vector<Rgb> picture_palette(const PictureView& view, const std::vector<uint8_t>& palette) {
    std::vector<Rgb> colours;
    // A pixel value v shows palette colour v * stride + offset. With stride 1 and offset 128,
    // value 5 would show colour 133, and value 200 would reach 328, which eight_bit turns black.
    for (int v = 0; v < 256; ++v)
        colours.push_back(eight_bit(palette, v * view.stride + view.offset));
    return colours;
}

// The parts come out in the order red, green, blue: {255, 160, 32} gives #FFA020.
std::string hex_colour(const Rgb& c) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text = "#";
    for (uint8_t v : c) {
        text += digits[v >> 4];
        text += digits[v & 15];
    }
    return text;
}

// The PNG's pixels as indices of `palette`, found by their colours: paint programs may write
// the colours in any order, or as RGB. A pixel keeps the PNG's own index where that index has
// its colour in `palette` (so a program that keeps the indices loses nothing, even between
// two indices of one colour); any other pixel takes the lowest index of its colour. A colour
// the palette lacks is refused at its first pixel.
std::vector<uint8_t> indices_by_colour(const ColourImage& img, const std::vector<Rgb>& palette,
                                       const std::string& png, const std::string& what) {
    std::map<Rgb, uint8_t> lowest;
    // Walking down from the highest index lets a lower one overwrite it: if 0 and 7 are both
    // black, 7 is entered first and 0 replaces it.
    for (size_t i = palette.size(); i-- > 0;) lowest[palette[i]] = static_cast<uint8_t>(i);
    std::vector<uint8_t> indices(img.colours.size());
    for (size_t i = 0; i < img.colours.size(); ++i) {
        const Rgb& colour = img.colours[i];
        // `indices` may be empty, and an index may lie beyond a short palette such as the font
        // sheet's four colours, so both are checked before the colours are compared.
        if (!img.indices.empty() && img.indices[i] < palette.size() &&
            palette[img.indices[i]] == colour) {
            indices[i] = img.indices[i];
            continue;
        }
        const auto found = lowest.find(colour);
        if (found == lowest.end()) {
            // Pixels are stored row by row, so the remainder is the column and the quotient the
            // row: at a width of 320, pixel 645 is (5, 2).
            const size_t x = i % static_cast<size_t>(img.width),
                         y = i / static_cast<size_t>(img.width);
            throw ToolError(png + ": pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                            ") has the colour " + hex_colour(colour) + ", which " + what +
                            " lacks");
        }
        indices[i] = found->second;
    }
    return indices;
}

// The name must match exactly, case included, and the first match wins. The pointer leads into
// `entries`, so it holds as long as that vector is neither changed nor destroyed; null means there
// is no such entry.
const StoredEntry* find(const std::vector<StoredEntry>& entries, std::string_view name) {
    for (const StoredEntry& e : entries)
        if (e.name == name) return &e;
    return nullptr;
}

// The font sheet: 16 cells a row, each 25 x (H + 2): 24 columns of glyph rows, then a bar of
// the advance width, a grid line; colour 0 background, 1 ink, 2 width, 3 grid.
constexpr int sheet_columns = 16, cell_width = 25;
// The positions are the values that font_sheet writes and font_from_sheet tests for. The four
// colours must stay distinct, because pack finds the values again by colour.
const std::vector<Rgb> sheet_palette = {
    {{16, 20, 40}}, {{255, 255, 255}}, {{255, 160, 32}}, {{90, 90, 110}}};

IndexedImage font_sheet(const std::vector<uint8_t>& font, const std::string& file) {
    if (font.empty() || font[0] == 0) throw ToolError(file + ": ENDING.KVV has no glyph height");
    int h = font[0];
    // A glyph is one width byte and three bytes for each of its h rows, after a single height byte
    // for the whole font. At height 10 a record is 31 bytes, so a font of 96 glyphs is 1 + 96 * 31
    // = 2977 bytes.
    size_t record = static_cast<size_t>(3 * h + 1);
    size_t count = (font.size() - 1) / record;
    if (count == 0 || 1 + count * record != font.size())
        throw ToolError(file + ": ENDING.KVV is not a whole number of glyphs");
    // Rounded up, so that 17 glyphs get a second row.
    int sheet_rows = static_cast<int>((count + sheet_columns - 1) / sheet_columns);
    IndexedImage img;
    img.width = sheet_columns * cell_width;
    img.height = sheet_rows * (h + 2);
    // The whole sheet starts as grid, and the loop below draws just the 24 columns and h + 1 rows
    // of cells in use. What remains is the lines between cells and the unused cells, by which
    // font_from_sheet recognises the end of the font.
    img.pixels.assign(static_cast<size_t>(img.width * img.height), 3);
    img.palette = sheet_palette;
    for (size_t g = 0; g < count; ++g) {
        const uint8_t* rec = font.data() + 1 + g * record;
        if (rec[0] > 24)
            throw ToolError(file + ": ENDING.KVV has a width above 24, which no sheet can show");
        int x0 = static_cast<int>(g % sheet_columns) * cell_width,
            y0 = static_cast<int>(g / sheet_columns) * (h + 2);
        // Row h, one past the glyph's last, is the width bar.
        for (int r = 0; r <= h; ++r)
            for (int c = 0; c < 24; ++c) {
                // The leftmost pixel is the highest bit of its byte: column 10 is in the row's
                // second byte, shifted down by 7 - 2 = 5.
                uint8_t v = r < h
                                ? static_cast<uint8_t>((rec[1 + 3 * r + c / 8] >> (7 - c % 8)) & 1)
                                : static_cast<uint8_t>(c < rec[0] ? 2 : 0);
                img.pixels[static_cast<size_t>((y0 + r) * img.width + x0 + c)] = v;
            }
    }
    return img;
}

// Undoes font_sheet. The glyph count is not stored in the picture but read from it: cells are
// taken from left to right and top to bottom until one has grid colour where its width bar should
// begin.
std::vector<uint8_t> font_from_sheet(const IndexedImage& img, const std::string& file) {
    if (img.width != sheet_columns * cell_width || img.height < 3)
        throw ToolError(file + ": not a font sheet of " +
                        std::to_string(sheet_columns * cell_width) + " columns");
    // The cells' height follows from the grid line under the first cell.
    int h = 0;
    while (h < img.height && img.pixels[static_cast<size_t>(h * img.width)] != 3) ++h;
    // For glyphs 10 high, rows 0 to 9 are glyph, 10 is the bar and 11 the grid line, so the search
    // stops at 11 and h becomes 10. Without a grid line h ends as the image height less 1, and the
    // remainder test below refuses the sheet.
    h -= 1;  // the width bar
    if (h < 1 || img.height % (h + 2) != 0)
        throw ToolError(file + ": font sheet rows do not fit its cells");
    auto px = [&](int x, int y) { return img.pixels[static_cast<size_t>(y * img.width + x)]; };
    std::vector<uint8_t> font{static_cast<uint8_t>(h)};
    int sheet_rows = img.height / (h + 2);
    for (int g = 0; g < sheet_rows * sheet_columns; ++g) {
        int x0 = (g % sheet_columns) * cell_width, y0 = (g / sheet_columns) * (h + 2);
        // A glyph of width 0 does not end the font: its bar is background, not grid.
        if (px(x0, y0 + h) == 3) break;  // cells after the last glyph are grid
        // The width is the run of bar colour from the left edge, so changing the bar's length in a
        // paint program changes the glyph's advance.
        int width = 0;
        while (width < 24 && px(x0 + width, y0 + h) == 2) ++width;
        font.push_back(static_cast<uint8_t>(width));
        for (int r = 0; r < h; ++r)
            for (int b = 0; b < 3; ++b) {
                // Ink alone sets a bit; a pixel of another sheet colour inside the glyph counts as
                // background.
                uint8_t bits = 0;
                for (int c = 0; c < 8; ++c)
                    if (px(x0 + b * 8 + c, y0 + r) == 1)
                        bits = static_cast<uint8_t>(bits | 0x80 >> c);
                font.push_back(bits);
            }
    }
    return font;
}

// Shows the 256 colours as 16 rows of 16 squares, each 8 pixels wide: pixel (20, 9) lies in row 1,
// column 2, and so has colour 18.
IndexedImage palette_swatch(const std::vector<uint8_t>& palette) {
    IndexedImage img;
    img.width = img.height = 128;
    for (int i = 0; i < 256; ++i) img.palette.push_back(eight_bit(palette, i));
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
            img.pixels.push_back(static_cast<uint8_t>((y / 8) * 16 + x / 8));
    return img;
}

// The reader's own errors do not know the file's name, so they are reworded here as ToolError with
// the name in front.
std::vector<StoredEntry> load_archive(const std::string& file) {
    std::vector<uint8_t> bytes = read_file(file);
    try {
        return read_archive(bytes);
    } catch (const ArchiveError& e) {
        throw ToolError(file + ": not a valid archive: " + e.what());
    }
}

int list(const std::string& file, std::ostream& out) {
    std::vector<StoredEntry> entries = load_archive(file);
    // Lines are gathered first and printed together, so a broken picture late in the archive gives
    // an error without half a list before it.
    std::ostringstream text;
    for (const StoredEntry& e : entries) {
        text << e.name << std::string(13 - e.name.size(), ' ') << ' ' << e.length
             << (e.packed ? " packed " : " stored ") << e.data.size();
        if (ends_with(e.name, ".KVG")) {
            PictureSize s = picture_size(e, file);
            text << ' ' << s.width << 'x' << s.height;
        }
        text << '\n';
    }
    out << text.str();
    return 0;
}

// What becomes of an entry depends on the end of its name. Pictures and the font are written as
// PNGs alone, a palette as its raw bytes plus a swatch, and other entries unchanged. pack reads
// the raw palette and ignores the swatch, so editing the swatch has no effect.
int extract(const std::string& file, const fs::path& dir) {
    std::vector<StoredEntry> entries = load_archive(file);
    fs::create_directories(dir);
    Outputs outputs;
    std::string index;
    for (const StoredEntry& e : entries) {
        // Names go in archive order, whatever form the entry takes on disk; pack adds ".png"
        // itself where it needs it.
        index += e.name + "\n";
        fs::path path = dir / e.name;
        if (ends_with(e.name, ".KVG")) {
            PictureSize s = picture_size(e, file);
            PictureView view = view_of(e.name);
            const StoredEntry* pal = find(entries, view.palette);
            // The pixels start after the 4 bytes of the size. picture_size has already made sure
            // that enough bytes follow, so these iterators stay inside the entry.
            IndexedImage img{s.width,
                             s.height,
                             {e.data.begin() + 4, e.data.begin() + 4 + s.width * s.height},
                             picture_palette(view, pal ? pal->data : std::vector<uint8_t>{})};
            write_indexed_png(outputs.temp_for(path.string() + ".png").string(), img);
        } else if (ends_with(e.name, ".KVC")) {
            if (e.data.size() != 768)
                throw ToolError(file + ": palette " + e.name + " is not 768 bytes");
            outputs.write(path, e.data);
            write_indexed_png(outputs.temp_for(path.string() + ".png").string(),
                              palette_swatch(e.data));
        } else if (ends_with(e.name, ".KVV")) {
            write_indexed_png(outputs.temp_for(path.string() + ".png").string(),
                              font_sheet(e.data, file));
        } else {
            outputs.write(path, e.data);
        }
    }
    outputs.write(dir / index_name, {index.begin(), index.end()});
    outputs.commit();
    return 0;
}

// The picture's palette is the one its extract used, from the palette file in `dir`.
std::vector<uint8_t> picture_from_png(const std::string& name, const fs::path& png,
                                      const fs::path& dir) {
    const PictureView view = view_of(name);
    const fs::path palette_file = dir / view.palette;
    // A missing palette file gives an all-black view, as a missing palette entry does in extract,
    // so such a picture can still be packed if its PNG kept its indices.
    const std::vector<uint8_t> palette =
        fs::exists(palette_file) ? read_file(palette_file) : std::vector<uint8_t>{};
    const ColourImage img = read_colour_png(png.string());
    const std::vector<uint8_t> pixels =
        indices_by_colour(img, picture_palette(view, palette), png.string(),
                          "the palette of " + name + " (from " + std::string(view.palette) + ")");
    std::string wrong = picture_form_error(name, img.width, img.height, pixels);
    if (!wrong.empty()) throw ToolError(png.string() + ": " + wrong);
    // The 4 bytes of the size count towards the entry's limit along with the pixels.
    if (4 + pixels.size() > max_entry_bytes)
        throw ToolError(png.string() + ": " + std::to_string(img.width) + " x " +
                        std::to_string(img.height) + " is too large for an archive entry");
    // Height before width, low byte first, as picture_size reads them.
    std::vector<uint8_t> block = {
        static_cast<uint8_t>(img.height & 0xFF), static_cast<uint8_t>(img.height >> 8),
        static_cast<uint8_t>(img.width & 0xFF), static_cast<uint8_t>(img.width >> 8)};
    block.insert(block.end(), pixels.begin(), pixels.end());
    return block;
}

int pack(const fs::path& dir, const fs::path& file) {
    std::vector<uint8_t> index_bytes = read_file(dir / index_name);
    std::istringstream index(std::string(index_bytes.begin(), index_bytes.end()));
    std::vector<ArchiveEntry> entries;
    // The index alone decides what is packed and in which order. A file in `dir` that it does not
    // name is left out, and blank lines are skipped.
    for (std::string name; std::getline(index, name);) {
        if (name.empty()) continue;
        fs::path path = dir / name;
        std::vector<uint8_t> data;
        if (ends_with(name, ".KVG")) {
            data = picture_from_png(name, path.string() + ".png", dir);
        } else if (ends_with(name, ".KVC")) {
            data = read_file(path);
            if (data.size() != 768)
                throw ToolError(path.string() + ": a palette must be 768 bytes");
            // Larger values are refused here because eight_bit keeps just the low six bits: 64
            // would show as 0.
            if (std::any_of(data.begin(), data.end(), [](uint8_t v) { return v > 63; }))
                throw ToolError(path.string() + ": palette values must be 0 to 63");
        } else if (ends_with(name, ".KVV")) {
            std::string png = path.string() + ".png";
            const ColourImage colours = read_colour_png(png);
            // The palette is left empty because font_from_sheet looks at the size and the pixel
            // values alone.
            const IndexedImage sheet{
                colours.width,
                colours.height,
                indices_by_colour(colours, sheet_palette, png, "the font sheet's palette"),
                {}};
            data = font_from_sheet(sheet, png);
        } else {
            data = read_file(path);
        }
        entries.push_back({name, std::move(data)});
    }
    std::vector<uint8_t> archive;
    try {
        archive = write_archive(entries);
    } catch (const ArchiveError& e) {
        throw ToolError(file.string() + ": " + e.what());
    }
    // By now the archive is complete in memory, so an error in an entry has ended the command
    // before the output file is touched.
    Outputs outputs;
    outputs.write(file, archive);
    outputs.commit();
    return 0;
}

// Adds up the advances of the characters draw_label would draw, skipping the same ones, so the two
// must change together or labels will not fit the room kept for them.
int label_width(const std::vector<uint8_t>& font, std::string_view text) {
    if (font.empty()) return 0;
    size_t record = static_cast<size_t>(3 * font[0] + 1);
    int w = 0;
    for (char ch : text) {
        // Glyph 0 is the space, character 32. `A` is 65 and so glyph 33; at height 10 its record
        // starts at 1 + 33 * 31 = 1024. For a character below 32 the subtraction wraps, but the
        // test on the next line comes before g is used.
        size_t g = static_cast<size_t>(static_cast<unsigned char>(ch) - 32) * record;
        if (ch >= 32 && 1 + g + record <= font.size()) w += font[1 + g];
    }
    return w;
}

// Draws text with the archive's own font into an RGB sheet, cut at the sheet's right edge.
void draw_label(std::vector<uint8_t>& rgb, int sheet_w, int x, int y,
                const std::vector<uint8_t>& font, std::string_view text) {
    if (font.empty()) return;
    int h = font[0];
    size_t record = static_cast<size_t>(3 * h + 1);
    for (char ch : text) {
        size_t g = static_cast<size_t>(static_cast<unsigned char>(ch) - 32) * record;
        if (ch < 32 || 1 + g + record > font.size()) continue;
        const uint8_t* rec = font.data() + 1 + g;
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < 24; ++c)
                if (x + c < sheet_w && rec[1 + 3 * r + c / 8] & (0x80 >> (c % 8))) {
                    size_t at = (static_cast<size_t>((y + r) * sheet_w + x + c)) * 3;
                    if (at + 2 < rgb.size()) rgb[at] = rgb[at + 1] = rgb[at + 2] = 200;
                }
        x += rec[0];
    }
}

// One RGB picture of every picture entry with its palette and its name under it.
int contact_sheet(const std::string& file, const fs::path& png) {
    // Works in two passes, because the sheet's height is known only once the pictures have been
    // placed: the first loop fills rows from left to right, the second copies pixels and labels
    // into a buffer of the final size.
    std::vector<StoredEntry> entries = load_archive(file);
    const StoredEntry* font = find(entries, "ENDING.KVV");
    // The 4 extra rows are 2 between the picture and its name and 2 below. Without a font there
    // are no names and no room is kept for them.
    const int sheet_w = 1000, gap = 8,
              label_h = font && !font->data.empty() ? font->data[0] + 4 : 0;
    struct Placed {
        // Points into `entries`, which must not change until the drawing is done.
        const StoredEntry* e;
        PictureSize s;
        int x, y;
    };
    std::vector<Placed> placed;
    int x = gap, y = gap, row_h = 0;
    for (const StoredEntry& e : entries) {
        if (!ends_with(e.name, ".KVG")) continue;
        PictureSize s = picture_size(e, file);
        // A name can be wider than its picture, and the wider of the two sets the room taken, so
        // neighbouring names do not run into each other.
        int w = std::max(s.width, font ? label_width(font->data, e.name) : 0);
        // A picture that would pass the right margin opens a new row under the tallest of the
        // current one: at x = 900, a width of 100 gives 900 + 100 + 8 = 1008, over 1000.
        if (x + w + gap > sheet_w) x = gap, y += row_h + label_h + gap, row_h = 0;
        placed.push_back({&e, s, x, y});
        x += w + gap;
        row_h = std::max(row_h, s.height);
    }
    // The last row has not been added to y yet, so its height and label are added here.
    int sheet_h = y + row_h + label_h + gap;
    std::vector<uint8_t> rgb(static_cast<size_t>(sheet_w * sheet_h) * 3, 40);
    for (const Placed& p : placed) {
        PictureView view = view_of(p.e->name);
        const StoredEntry* pal = find(entries, view.palette);
        for (int py = 0; py < p.s.height; ++py)
            for (int px = 0; px < p.s.width; ++px) {
                int v = p.e->data[static_cast<size_t>(4 + py * p.s.width + px)];
                auto c = eight_bit(pal ? pal->data : std::vector<uint8_t>{},
                                   v * view.stride + view.offset);
                size_t at = static_cast<size_t>((p.y + py) * sheet_w + p.x + px) * 3;
                std::copy(c.begin(), c.end(), rgb.begin() + static_cast<std::ptrdiff_t>(at));
            }
        if (font) draw_label(rgb, sheet_w, p.x, p.y + p.s.height + 2, font->data, p.e->name);
    }
    Outputs outputs;
    write_rgb_png(outputs.temp_for(png).string(), sheet_w, sheet_h, rgb);
    outputs.commit();
    return 0;
}

// The picture ENTRY on a transparent square of SIZE pixels, for the desktop's icons. Colour 0
// is the background the show keys out; each icon pixel averages 4 x 4 samples of the picture,
// which is fitted to the square and centred in it.
int icon(const std::string& file, const std::string& name, const std::string& size_text,
         const fs::path& png) {
    constexpr int samples = 4, largest_icon = 1024;
    // Text that does not start with a number gives 0, which the range check refuses.
    const int size = std::atoi(size_text.c_str());
    if (size < 1 || size > largest_icon)
        throw ToolError("icon size " + size_text + " is not from 1 to 1024");
    std::vector<StoredEntry> entries = load_archive(file);
    const StoredEntry* e = find(entries, name);
    if (!e || !ends_with(e->name, ".KVG")) throw ToolError(file + ": no picture " + name);
    const PictureSize s = picture_size(*e, file);
    const PictureView view = view_of(e->name);
    const StoredEntry* pal = find(entries, view.palette);
    // The longer side fills the square and the other is centred: 320 x 200 in a square of 64 has
    // scale 0.2, so it becomes 64 x 40 with 12 pixels free above and below.
    const double scale = static_cast<double>(size) / std::max(s.width, s.height);
    const double left = (size - s.width * scale) / 2, top = (size - s.height * scale) / 2;
    std::vector<uint8_t> rgba(static_cast<size_t>(size * size) * 4);
    for (int oy = 0; oy < size; ++oy)
        for (int ox = 0; ox < size; ++ox) {
            std::array<double, 3> sum{};
            int covered = 0;
            for (int k = 0; k < samples * samples; ++k) {
                // The column of the sample is k % 4 and its row k / 4. Adding 0.5 puts it in the
                // middle of its sixteenth of the pixel, at 0.125, 0.375, 0.625 or 0.875, and the
                // rest maps that point back into the picture.
                const double x = (ox + (k % samples + 0.5) / samples - left) / scale;
                const double y = (oy + (k / samples + 0.5) / samples - top) / scale;
                if (x < 0 || y < 0 || x >= s.width || y >= s.height) continue;
                const int v = e->data[static_cast<size_t>(4 + static_cast<int>(y) * s.width +
                                                          static_cast<int>(x))];
                // Tested on the stored pixel value, before the palette view is applied, so a black
                // pixel of another value stays opaque.
                if (v == 0) continue;
                const auto c = eight_bit(pal ? pal->data : std::vector<uint8_t>{},
                                         v * view.stride + view.offset);
                for (size_t ch = 0; ch < 3; ++ch) sum[ch] += c[ch];
                ++covered;
            }
            const size_t at = static_cast<size_t>(oy * size + ox) * 4;
            // Dividing by the covered samples, not by all 16, keeps the transparent ones from
            // darkening the edges; they lower the alpha instead. With none covered the loop is
            // skipped, which avoids dividing by 0 and leaves the colour at 0.
            for (size_t ch = 0; ch < 3 && covered > 0; ++ch)
                rgba[at + ch] = static_cast<uint8_t>(std::lround(sum[ch] / covered));
            // 16 covered samples give 255, 8 give 2040 / 16 = 127 and none gives 0.
            rgba[at + 3] = static_cast<uint8_t>(covered * 255 / (samples * samples));
        }
    Outputs outputs;
    write_rgba_png(outputs.temp_for(png).string(), size, size, rgba);
    outputs.commit();
    return 0;
}

constexpr const char* usage =
    "Usage: korva-archive list FILE\n"
    "  or:  korva-archive extract FILE DIR\n"
    "  or:  korva-archive pack DIR FILE\n"
    "  or:  korva-archive sheet FILE PNG\n"
    "  or:  korva-archive icon FILE ENTRY SIZE PNG\n"
    "Looks inside the show's archive (KORVA.001) and packs it again.\n"
    "\n"
    "Commands:\n"
    "  list      each entry: name, stored length, packed or stored, length, WIDTHxHEIGHT\n"
    "  extract   every entry into DIR: pictures as indexed PNGs with the palette the show\n"
    "            uses for them, palettes as .KVC files with a swatch, the font as a sheet\n"
    "  pack      the extracted forms in DIR back into an archive, in index.txt's order\n"
    "  sheet     every picture on one contact sheet\n"
    "  icon      the picture ENTRY on a transparent square of SIZE pixels\n";

}  // namespace

// `args` leaves out the program's name. A known command with the wrong number of arguments matches
// no line and, like an unknown one, ends with the usage text on `err` and status 1; a request for
// help prints it to `out` and returns 0. Catching std::exception covers the errors of
// std::filesystem as well as ToolError.
int run_archive_tool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    try {
        if (args.size() == 2 && args[0] == "list") return list(args[1], out);
        if (args.size() == 3 && args[0] == "extract") return extract(args[1], args[2]);
        if (args.size() == 3 && args[0] == "pack") return pack(args[1], args[2]);
        if (args.size() == 3 && args[0] == "sheet") return contact_sheet(args[1], args[2]);
        if (args.size() == 5 && args[0] == "icon") return icon(args[1], args[2], args[3], args[4]);
        if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
            out << usage;
            return 0;
        }
        err << usage;
    } catch (const std::exception& e) {
        err << "korva-archive: " << e.what() << '\n';
    }
    return 1;
}

}  // namespace tools
