// The tables of the built-in RGB-to-CMYK conversion, made at compile time.
//
// How they were made. The entries the conversion has always used at the ends are kept as they are:
// the density table's 255, 250, 245, 240, 236, 231, 227, 223; the first four base amounts of yellow
// and cyan and cyan's last four; the first five black and removal amounts of yellow and their last
// ones; the quantisers' 1 at 0 and 16 at the top; the output curves' 0 and 255. Every other entry is
// linear between the knots listed below, rounded half up, so each table moves monotonically from its
// first entry to its last. The knots were derived from a target separation of neutral greys, the
// one an ICC engine gives for sRGB into a medium-GCR press profile (relative colorimetric; black from
// about 35 % grey, 90 % at the darkest, shadows of C 75 M 68 Y 65):
//   - pre-removal amount of each ink for a grey = its target amount plus a removal that grows from 0
//     at 31 % grey to what the kept first entries ask at the darkest grey, as the 1.5th power;
//   - base tables = those amounts with the grey's cross-talk taken back out;
//   - yellow's black table a smooth curve, 1193 (1 - (1 - i / 2047)^2.6) through the kept entries;
//     magenta's and cyan's black tables give a grey's amounts the same black as yellow's does;
//   - removal tables and the black output curve take each grey's black to its removal and its target
//     black.
// So a grey ramp separates as the target (within a step of rounding), white gives no ink, and a
// colour's black is what its least ink allows. The quantisers cut the ink scale into 16 equal steps;
// the correction grid is neutral (all zero), the cross-talk terms carrying the colour correction;
// the ink output curves are linear. The static_asserts at the end hold the kept entries and the
// monotony.
#include "color/convdata/builtin_color_models.h"

#include <cstddef>

namespace {

struct Knot {
    int x;
    int y;
};

// Floor division for a positive divisor.
constexpr long floor_div(long num, long den)
{
    return num >= 0 ? num / den : -((-num + den - 1) / den);
}

// Entries knots[0].x .. knots[last].x of the table, linear between the knots, rounded half up.
template <class T, std::size_t N, std::size_t K>
constexpr void fill_linear(std::array<T, N>& table, const Knot (&knots)[K])
{
    for (int i = knots[0].x; i <= knots[K - 1].x; ++i) {
        std::size_t j = 1;
        while (j + 1 < K && i > knots[j].x) {
            ++j;
        }
        const Knot a = knots[j - 1];
        const Knot b = knots[j];
        const long num = static_cast<long>(b.y - a.y) * (i - a.x);
        const long den = b.x - a.x;
        table[static_cast<std::size_t>(i)] = static_cast<T>(a.y + floor_div(2 * num + den, 2 * den));
    }
}

// The first entries as given.
template <class T, std::size_t N, std::size_t H>
constexpr void set_head(std::array<T, N>& table, const int (&head)[H])
{
    for (std::size_t i = 0; i < H; ++i) {
        table[i] = static_cast<T>(head[i]);
    }
}

constexpr int density_head[] = {255, 250, 245, 240, 236, 231, 227};
constexpr Knot density_knots[] = {{7, 223}, {16, 186}, {32, 132}, {64, 62}, {96, 25},
                                  {128, 8}, {160, 2},  {192, 1},  {224, 0}, {255, 0}};

constexpr int w_y_head[] = {1526, 1495, 1465};
constexpr Knot w_y_knots[] = {{3, 1437},  {4, 1427},  {8, 1385},  {16, 1309}, {24, 1244}, {32, 1175}, {40, 1132},
                              {48, 1075}, {56, 1010}, {64, 942},  {72, 888},  {80, 829},  {96, 717},  {112, 623},
                              {128, 527}, {144, 446}, {160, 362}, {176, 287}, {192, 221}, {208, 152}, {224, 95},
                              {240, 39},  {248, 19},  {252, 10},  {255, 0}};
constexpr Knot w_m_knots[] = {{0, 1859},  {4, 1799},  {8, 1736},  {16, 1615}, {24, 1512}, {32, 1408},
                              {40, 1334}, {48, 1248}, {56, 1159}, {64, 1067}, {72, 997},  {80, 928},
                              {96, 786},  {128, 552}, {144, 456}, {160, 363}, {176, 282}, {192, 215},
                              {208, 146}, {224, 88},  {240, 36},  {248, 16},  {252, 7},   {255, 0}};
constexpr int w_c_head[] = {1575, 1543, 1512};
constexpr Knot w_c_knots[] = {{3, 1483},  {4, 1474},  {8, 1443},  {24, 1327}, {32, 1270}, {40, 1216},
                              {48, 1150}, {64, 1038}, {72, 989},  {96, 833},  {112, 731}, {128, 627},
                              {144, 526}, {160, 431}, {176, 334}, {192, 257}, {208, 177}, {224, 108},
                              {240, 40},  {248, 16},  {252, 6},   {255, 0}};

constexpr int k_y_head[] = {0, 2, 3, 4};
constexpr Knot k_y_knots[] = {{4, 6},     {64, 95},    {128, 184},   {256, 350},   {384, 498},   {512, 629},
                              {768, 842}, {1024, 996}, {1280, 1100}, {1536, 1161}, {1792, 1188}, {2047, 1193}};
constexpr Knot k_m_knots[] = {{0, 0},      {7, 15},     {16, 28},    {36, 58},    {88, 138},   {144, 214},  {213, 303},
                              {277, 382},  {358, 469},  {443, 553},  {531, 631},  {624, 698},  {719, 765},  {810, 831},
                              {855, 861},  {901, 884},  {944, 906},  {988, 929},  {1025, 944}, {1054, 953}, {1085, 967},
                              {1116, 979}, {1148, 991}, {1165, 998}, {1169, 999}, {2047, 1193}};
constexpr Knot k_c_knots[] = {{0, 0},      {7, 15},      {16, 28},    {40, 58},    {108, 138},  {177, 214},
                              {257, 303},  {333, 382},   {430, 469},  {524, 553},  {623, 631},  {722, 698},
                              {819, 765},  {913, 831},   {960, 861},  {1004, 884}, {1049, 906}, {1096, 929},
                              {1152, 944}, {1196, 953},  {1238, 967}, {1281, 979}, {1320, 991}, {1342, 998},
                              {1348, 999}, {1432, 1025}, {2047, 1193}};

constexpr int r_y_head[] = {0, 0, 1, 2};
constexpr Knot r_y_knots[] = {{4, 3},     {382, 3},   {469, 10},  {553, 29},  {631, 53},   {698, 81},  {765, 114},
                              {831, 150}, {861, 169}, {884, 189}, {906, 209}, {929, 230},  {944, 252}, {953, 275},
                              {967, 298}, {991, 346}, {998, 359}, {999, 362}, {1025, 426}, {2047, 914}};
constexpr Knot r_m_knots[] = {{0, 0},     {382, 0},   {469, 13},  {553, 38},  {631, 69},  {698, 107}, {765, 149},
                              {831, 196}, {861, 221}, {884, 247}, {906, 274}, {929, 302}, {944, 331}, {953, 360},
                              {967, 391}, {979, 422}, {991, 454}, {998, 471}, {999, 475}, {2047, 800}};
constexpr Knot r_c_knots[] = {{0, 0},     {382, 0},   {469, 17},  {553, 47},  {631, 86},  {698, 132},  {765, 185},
                              {831, 243}, {861, 274}, {884, 306}, {906, 339}, {929, 374}, {944, 409},  {953, 446},
                              {967, 484}, {979, 522}, {991, 562}, {998, 582}, {999, 587}, {1025, 670}, {2047, 900}};

constexpr Knot o_k_knots[] = {{0, 0},     {382, 0},   {469, 2},   {553, 9},    {631, 25},  {698, 47},  {765, 75},
                              {831, 110}, {861, 131}, {884, 156}, {906, 181},  {929, 204}, {944, 226}, {953, 228},
                              {979, 228}, {991, 229}, {998, 230}, {1025, 230}, {2047, 255}};

constexpr Rgb_to_cmyk_tables make_tables()
{
    Rgb_to_cmyk_tables t{};
    set_head(t.density, density_head);
    fill_linear(t.density, density_knots);

    set_head(t.w_y, w_y_head);
    fill_linear(t.w_y, w_y_knots);
    fill_linear(t.w_m, w_m_knots);
    set_head(t.w_c, w_c_head);
    fill_linear(t.w_c, w_c_knots);

    for (std::size_t i = 0; i < rgb_cmyk_ink_entries; ++i) {
        const auto step = static_cast<std::uint8_t>(1 + i / (rgb_cmyk_ink_entries / 16));
        t.q_y[i] = step;
        t.q_m[i] = step;
        t.q_c[i] = step;
        const auto out = static_cast<std::uint8_t>((i * 255 + rgb_cmyk_ink_max / 2) / rgb_cmyk_ink_max);
        t.o_y[i] = out;
        t.o_m[i] = out;
        t.o_c[i] = out;
    }

    set_head(t.k_y, k_y_head);
    fill_linear(t.k_y, k_y_knots);
    fill_linear(t.k_m, k_m_knots);
    fill_linear(t.k_c, k_c_knots);

    set_head(t.r_y, r_y_head);
    fill_linear(t.r_y, r_y_knots);
    fill_linear(t.r_m, r_m_knots);
    fill_linear(t.r_c, r_c_knots);
    fill_linear(t.o_k, o_k_knots);

    t.y_from_red = 9;
    t.y_from_green = -36;
    t.m_from_red = -35;
    t.m_from_blue = -8;
    t.c_from_blue = 1;
    t.c_from_green = -10;
    return t;
}

constexpr Rgb_to_cmyk_tables built_tables = make_tables();

template <class T, std::size_t N>
constexpr bool rising(const std::array<T, N>& table)
{
    for (std::size_t i = 1; i < N; ++i) {
        if (table[i] < table[i - 1]) {
            return false;
        }
    }
    return true;
}

template <class T, std::size_t N>
constexpr bool falling(const std::array<T, N>& table)
{
    for (std::size_t i = 1; i < N; ++i) {
        if (table[i] > table[i - 1]) {
            return false;
        }
    }
    return true;
}

template <class T, std::size_t N, std::size_t H>
constexpr bool starts_with(const std::array<T, N>& table, const int (&head)[H])
{
    for (std::size_t i = 0; i < H; ++i) {
        if (table[i] != head[i]) {
            return false;
        }
    }
    return true;
}

constexpr int density_start[] = {255, 250, 245, 240, 236, 231, 227, 223};
constexpr int w_c_start[] = {1575, 1543, 1512, 1483};
constexpr int w_y_start[] = {1526, 1495, 1465, 1437};
constexpr int k_y_start[] = {0, 2, 3, 4, 6};
constexpr int r_y_start[] = {0, 0, 1, 2, 3};

static_assert(starts_with(built_tables.density, density_start) && built_tables.density[255] == 0 &&
              falling(built_tables.density));
static_assert(starts_with(built_tables.w_c, w_c_start) && built_tables.w_c[252] == 6 && built_tables.w_c[253] == 4 &&
              built_tables.w_c[254] == 2 && built_tables.w_c[255] == 0 && falling(built_tables.w_c));
static_assert(starts_with(built_tables.w_y, w_y_start) && built_tables.w_y[255] == 0 && falling(built_tables.w_y));
static_assert(built_tables.w_m[255] == 0 && falling(built_tables.w_m));
static_assert(built_tables.q_y[0] == 1 && built_tables.q_y[rgb_cmyk_ink_max] == 16 && rising(built_tables.q_y));
static_assert(starts_with(built_tables.k_y, k_y_start) && built_tables.k_y[rgb_cmyk_black_max] == 1193 &&
              rising(built_tables.k_y));
static_assert(built_tables.k_m[0] == 0 && built_tables.k_c[0] == 0 && rising(built_tables.k_m) &&
              rising(built_tables.k_c));
static_assert(starts_with(built_tables.r_y, r_y_start) && built_tables.r_y[rgb_cmyk_black_max] == 914 &&
              rising(built_tables.r_y));
static_assert(built_tables.r_m[0] == 0 && built_tables.r_c[0] == 0 && rising(built_tables.r_m) &&
              rising(built_tables.r_c));
static_assert(built_tables.o_y[0] == 0 && built_tables.o_y[rgb_cmyk_ink_max] == 255 && rising(built_tables.o_y));
static_assert(built_tables.o_k[0] == 0 && built_tables.o_k[rgb_cmyk_black_max] == 255 && rising(built_tables.o_k));

}  // namespace

constinit const Rgb_to_cmyk_tables rgb_to_cmyk_tables = built_tables;
