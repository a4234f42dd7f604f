/*
 * Supplies the built-in illuminants and observer curves, first as constant sample records and then
 * as tables the caller owns. An id is mapped to a static `Spectral_builtin` that points at one of
 * the sample arrays; `table_of` then loads a new `Spectral_table` from that record. Most spectra
 * are constants, while the two radiators are computed from Planck's law when first asked for. The
 * lookups have a fallback for unknown ids, so a null table means that building it failed, not that
 * the id was wrong.
 */
#include "color/measurement/spectral_builtin.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <new>

namespace {

// The common sampling of the built-in spectra: 340..830 nm in steps of 5 nm.
constexpr std::int32_t builtin_samples = 99;
// Sample i lies at 340 + 5 i nm: index 0 is 340 nm, index 44 is 560 nm and index 98 is 830 nm. An
// array for `record_of` must be laid out on this grid, with zeros where its source has no data.
constexpr float builtin_first = 340.0F;
// Both values are floats because they go into the record as they are; `planck_spectrum` widens
// them to double before computing wavelengths.
constexpr float builtin_step = 5.0F;

using Samples = std::array<float, builtin_samples>;

// CIE 1931 2-degree observer (CIE 15), from 360 nm.
constexpr Samples cmf_2deg_x = {
    0.0F,
    0.0F,
    0.0F,
    0.0F,
    0.0001299F,
    0.0002321F,
    0.0004149F,
    0.0007416F,
    0.001368F,
    0.002236F,
    0.004243F,
    0.00765F,
    0.01431F,
    0.02319F,
    0.04351F,
    0.07763F,
    0.13438F,
    0.21477F,
    0.2839F,
    0.3285F,
    0.34828F,
    0.34806F,
    0.3362F,
    0.3187F,
    0.2908F,
    0.2511F,
    0.19536F,
    0.1421F,
    0.09564F,
    0.05795001F,
    0.03201F,
    0.0147F,
    0.0049F,
    0.0024F,
    0.0093F,
    0.0291F,
    0.06327F,
    0.1096F,
    0.1655F,
    0.2257499F,
    0.2904F,
    0.3597F,
    0.4334499F,
    0.5120501F,
    0.5945F,
    0.6784F,
    0.7621F,
    0.8425F,
    0.9163F,
    0.9786F,
    1.0263F,
    1.0567F,
    1.0622F,
    1.0456F,
    1.0026F,
    0.9384F,
    0.8544499F,
    0.7514F,
    0.6424F,
    0.5419F,
    0.4479F,
    0.3608F,
    0.2835F,
    0.2187F,
    0.1649F,
    0.1212F,
    0.0874F,
    0.0636F,
    0.04677F,
    0.0329F,
    0.0227F,
    0.01584F,
    0.01135916F,
    0.008110916F,
    0.005790346F,
    0.004109457F,
    0.002899327F,
    0.00204919F,
    0.001439971F,
    0.0009999493F,
    0.0006900786F,
    0.0004760213F,
    0.0003323011F,
    0.0002348261F,
    0.0001661505F,
    0.000117413F,
    0.00008307527F,
    0.00005870652F,
    0.00004150994F,
    0.00002935326F,
    0.00002067383F,
    0.00001455977F,
    0.00001025398F,
    0.000007221456F,
    0.000005085868F,
    0.000003581652F,
    0.000002522525F,
    0.000001776509F,
    0.000001251141F,
};

// The curve peaks at 1.0 at index 43, which is 555 nm. As in the other observer arrays, the four
// leading zeros fill 340 to 355 nm, and dropping them would shift the whole curve by 20 nm against
// the illuminants.
constexpr Samples cmf_2deg_y = {
    0.0F,           0.0F,          0.0F,          0.0F,          0.000003917F,  0.000006965F,   0.00001239F,
    0.00002202F,    0.000039F,     0.000064F,     0.00012F,      0.000217F,     0.000396F,      0.00064F,
    0.00121F,       0.00218F,      0.004F,        0.0073F,       0.0116F,       0.01684F,       0.023F,
    0.0298F,        0.038F,        0.048F,        0.06F,         0.0739F,       0.09098F,       0.1126F,
    0.13902F,       0.1693F,       0.20802F,      0.2586F,       0.323F,        0.4073F,        0.503F,
    0.6082F,        0.71F,         0.7932F,       0.862F,        0.9148501F,    0.954F,         0.9803F,
    0.9949501F,     1.0F,          0.995F,        0.9786F,       0.952F,        0.9154F,        0.87F,
    0.8163F,        0.757F,        0.6949F,       0.631F,        0.5668F,       0.503F,         0.4412F,
    0.381F,         0.321F,        0.265F,        0.217F,        0.175F,        0.1382F,        0.107F,
    0.0816F,        0.061F,        0.04458F,      0.032F,        0.0232F,       0.017F,         0.01192F,
    0.00821F,       0.005723F,     0.004102F,     0.002929F,     0.002091F,     0.001484F,      0.001047F,
    0.00074F,       0.00052F,      0.0003611F,    0.0002492F,    0.0001719F,    0.00012F,       0.0000848F,
    0.00006F,       0.0000424F,    0.00003F,      0.0000212F,    0.00001499F,   0.0000106F,     0.0000074657F,
    0.0000052578F,  0.0000037029F, 0.0000026078F, 0.0000018366F, 0.0000012934F, 0.00000091093F, 0.00000064153F,
    0.00000045181F,
};

// Peaks with 1.7826 at index 21, or 445 nm. The last non-zero sample is index 61, 645 nm; the
// zeros after it are part of the curve and keep the length equal to that of x and y.
constexpr Samples cmf_2deg_z = {
    0.0F,         0.0F,        0.0F,           0.0F,         0.0006061F,  0.001086F,    0.001946F, 0.003486F,
    0.006450001F, 0.01054999F, 0.02005001F,    0.03621F,     0.06785001F, 0.1102F,      0.2074F,   0.3713F,
    0.6456F,      1.0390501F,  1.3856F,        1.62296F,     1.74706F,    1.7826F,      1.77211F,  1.7441F,
    1.6692F,      1.5281F,     1.28764F,       1.0419F,      0.8129501F,  0.6162F,      0.46518F,  0.3533F,
    0.272F,       0.2123F,     0.1582F,        0.1117F,      0.07824999F, 0.05725001F,  0.04216F,  0.02984F,
    0.0203F,      0.0134F,     0.008749999F,   0.005749999F, 0.0039F,     0.002749999F, 0.0021F,   0.0018F,
    0.001650001F, 0.0014F,     0.0011F,        0.001F,       0.0008F,     0.0006F,      0.00034F,  0.00024F,
    0.00019F,     0.0001F,     0.00004999999F, 0.00003F,     0.00002F,    0.00001F,     0.0F,      0.0F,
    0.0F,         0.0F,        0.0F,           0.0F,         0.0F,        0.0F,         0.0F,      0.0F,
    0.0F,         0.0F,        0.0F,           0.0F,         0.0F,        0.0F,         0.0F,      0.0F,
    0.0F,         0.0F,        0.0F,           0.0F,         0.0F,        0.0F,         0.0F,      0.0F,
    0.0F,         0.0F,        0.0F,           0.0F,         0.0F,        0.0F,         0.0F,      0.0F,
    0.0F,         0.0F,        0.0F,
};

// CIE 1964 10-degree observer (CIE 15), from 360 nm.
constexpr Samples cmf_10deg_x = {
    0.0F,           0.0F,           0.0F,          0.0F,           0.0000001222F, 0.00000091927F, 0.0000059586F,
    0.000033266F,   0.000159952F,   0.00066244F,   0.0023616F,     0.0072423F,    0.0191097F,     0.0434F,
    0.084736F,      0.140638F,      0.204492F,     0.264737F,      0.314679F,     0.357719F,      0.383734F,
    0.386726F,      0.370702F,      0.342957F,     0.302273F,      0.254085F,     0.195618F,      0.132349F,
    0.080507F,      0.041072F,      0.016172F,     0.005132F,      0.003816F,     0.015444F,      0.037465F,
    0.071358F,      0.117749F,      0.172953F,     0.236491F,      0.304213F,     0.376772F,      0.451584F,
    0.529826F,      0.616053F,      0.705224F,     0.793832F,      0.878655F,     0.951162F,      1.01416F,
    1.0743F,        1.11852F,       1.1343F,       1.12399F,       1.0891F,       1.03048F,       0.95074F,
    0.856297F,      0.75493F,       0.647467F,     0.53511F,       0.431567F,     0.34369F,       0.268329F,
    0.2043F,        0.152568F,      0.11221F,      0.0812606F,     0.05793F,      0.0408508F,     0.028623F,
    0.0199413F,     0.013842F,      0.00957688F,   0.0066052F,     0.00455263F,   0.0031447F,     0.00217496F,
    0.0015057F,     0.00104476F,    0.00072745F,   0.000508258F,   0.00035638F,   0.000250969F,   0.00017773F,
    0.00012639F,    0.000090151F,   0.0000645258F, 0.000046339F,   0.0000334117F, 0.000024209F,   0.0000176115F,
    0.000012855F,   0.00000941363F, 0.000006913F,  0.00000509347F, 0.0000037671F, 0.00000279531F, 0.000002082F,
    0.00000155314F,
};

// The largest sample is 0.99911 at index 43, 555 nm, so unlike the 2-degree curve this one does
// not reach 1.0 on the 5 nm grid.
constexpr Samples cmf_10deg_y = {
    0.0F,          0.0F,           0.0F,           0.0F,           0.000000013398F, 0.00000010065F, 0.0000006511F,
    0.000003625F,  0.000017364F,   0.00007156F,    0.0002534F,     0.0007685F,      0.0020044F,     0.004509F,
    0.008756F,     0.014456F,      0.021391F,      0.029497F,      0.038676F,       0.049602F,      0.062077F,
    0.074704F,     0.089456F,      0.106256F,      0.128201F,      0.152761F,       0.18519F,       0.21994F,
    0.253589F,     0.297665F,      0.339133F,      0.395379F,      0.460777F,       0.53136F,       0.606741F,
    0.68566F,      0.761757F,      0.82333F,       0.875211F,      0.92381F,        0.961988F,      0.9822F,
    0.991761F,     0.99911F,       0.99734F,       0.98238F,       0.955552F,       0.915175F,      0.868934F,
    0.825623F,     0.777405F,      0.720353F,      0.658341F,      0.593878F,       0.527963F,      0.461834F,
    0.398057F,     0.339554F,      0.283493F,      0.228254F,      0.179828F,       0.140211F,      0.107633F,
    0.081187F,     0.060281F,      0.044096F,      0.0318004F,     0.0226017F,      0.0159051F,     0.0111303F,
    0.0077488F,    0.0053751F,     0.00371774F,    0.00256456F,    0.00176847F,     0.00122239F,    0.00084619F,
    0.00058644F,   0.00040741F,    0.000284041F,   0.00019873F,    0.00013955F,     0.000098428F,   0.000069819F,
    0.000049737F,  0.0000355405F,  0.000025486F,   0.0000183384F,  0.000013249F,    0.0000096196F,  0.0000070128F,
    0.0000051298F, 0.00000376473F, 0.00000277081F, 0.00000204613F, 0.00000151677F,  0.00000112809F, 0.00000084216F,
    0.0000006297F,
};

// Peaks with 2.0273 at index 21, 445 nm, and is 0 from index 44, 560 nm, onwards. The run of zeros
// has to stay, since each array must fill all 99 samples.
constexpr Samples cmf_10deg_z = {
    0.0F,          0.0F,          0.0F,        0.0F,         0.000000535027F,
    0.0000040283F, 0.0000261437F, 0.00014622F, 0.000704776F, 0.0029278F,
    0.0104822F,    0.032344F,     0.0860109F,  0.19712F,     0.389366F,
    0.65676F,      0.972542F,     1.2825F,     1.55348F,     1.7985F,
    1.96728F,      2.0273F,       1.9948F,     1.9007F,      1.74537F,
    1.5549F,       1.31756F,      1.0302F,     0.772125F,    0.57006F,
    0.415254F,     0.302356F,     0.218502F,   0.159249F,    0.112044F,
    0.082248F,     0.060709F,     0.04305F,    0.030451F,    0.020584F,
    0.013676F,     0.007918F,     0.003988F,   0.001091F,    0.0F,
    0.0F,          0.0F,          0.0F,        0.0F,         0.0F,
    0.0F,          0.0F,          0.0F,        0.0F,         0.0F,
    0.0F,          0.0F,          0.0F,        0.0F,         0.0F,
    0.0F,          0.0F,          0.0F,        0.0F,         0.0F,
    0.0F,          0.0F,          0.0F,        0.0F,         0.0F,
    0.0F,          0.0F,          0.0F,        0.0F,         0.0F,
    0.0F,          0.0F,          0.0F,        0.0F,         0.0F,
    0.0F,          0.0F,          0.0F,        0.0F,         0.0F,
    0.0F,          0.0F,          0.0F,        0.0F,         0.0F,
    0.0F,          0.0F,          0.0F,        0.0F,         0.0F,
    0.0F,          0.0F,          0.0F,        0.0F,
};

// CIE illuminant B, 340..770 nm.
constexpr Samples illuminant_b = {
    2.4F,    4.0F,   5.6F,    7.6F,   9.6F,    12.4F,   15.2F,   18.8F,   22.4F,  26.85F,  31.3F,   36.18F,  41.3F,
    46.62F,  52.1F,  57.7F,   63.2F,  68.37F,  73.1F,   77.31F,  80.8F,   83.44F, 85.4F,   86.88F,  88.3F,   90.08F,
    92.0F,   93.75F, 95.2F,   96.23F, 96.5F,   95.71F,  94.2F,   92.37F,  90.7F,  89.65F,  89.5F,   90.43F,  92.2F,
    94.46F,  96.9F,  99.16F,  101.0F, 102.2F,  102.8F,  102.92F, 102.6F,  101.9F, 101.0F,  100.07F, 99.2F,   98.44F,
    98.0F,   98.08F, 98.5F,   99.06F, 99.7F,   100.36F, 101.0F,  101.56F, 102.2F, 103.05F, 103.9F,  104.59F, 105.0F,
    105.08F, 104.9F, 104.55F, 103.9F, 102.84F, 101.6F,  100.38F, 99.1F,   97.7F,  96.2F,   94.6F,   92.9F,   91.1F,
    89.4F,   88.0F,  86.9F,   85.9F,  85.2F,   84.8F,   84.7F,   84.9F,   85.4F,  0.0F,    0.0F,    0.0F,    0.0F,
    0.0F,    0.0F,   0.0F,    0.0F,   0.0F,    0.0F,    0.0F,    0.0F,
};

// CIE illuminant D65.
constexpr Samples illuminant_d65 = {
    39.9488F, 42.4302F, 44.9117F, 45.775F,  46.6383F, 49.3637F, 52.0891F, 51.0323F, 49.9755F, 52.3118F, 54.6482F,
    68.7015F, 82.7549F, 87.1204F, 91.486F,  92.4589F, 93.4318F, 90.057F,  86.6823F, 95.7736F, 104.865F, 110.936F,
    117.008F, 117.41F,  117.812F, 116.336F, 114.861F, 115.392F, 115.923F, 112.367F, 108.811F, 109.082F, 109.354F,
    108.578F, 107.802F, 106.296F, 104.79F,  106.239F, 107.689F, 106.047F, 104.405F, 104.225F, 104.046F, 102.023F,
    100.0F,   98.1671F, 96.3342F, 96.0611F, 95.788F,  92.2368F, 88.6856F, 89.3459F, 90.0062F, 89.8026F, 89.5991F,
    88.6489F, 87.6987F, 85.4936F, 83.2886F, 83.4939F, 83.6992F, 81.863F,  80.0268F, 80.1207F, 80.2146F, 81.2462F,
    82.2778F, 80.281F,  78.2842F, 74.0027F, 69.7213F, 70.6652F, 71.6091F, 72.979F,  74.349F,  67.9765F, 61.604F,
    65.7448F, 69.8856F, 72.4863F, 75.087F,  69.3398F, 63.5927F, 55.0054F, 46.4182F, 56.6118F, 66.8054F, 65.0941F,
    63.3828F, 63.8434F, 64.304F,  61.8779F, 59.4519F, 55.7054F, 51.959F,  54.6998F, 57.4406F, 58.8765F, 60.3125F,
};

// CIE F2, F7 and F11, 380..780 nm.
constexpr Samples illuminant_f2 = {
    0.0F,   0.0F,   0.0F,   0.0F,   0.0F,   0.0F,   0.0F,   0.0F,   1.18F,  1.48F,  1.84F,  2.15F,  3.44F,
    15.69F, 3.85F,  3.74F,  4.19F,  4.62F,  5.06F,  34.98F, 11.81F, 6.27F,  6.63F,  6.93F,  7.19F,  7.4F,
    7.54F,  7.62F,  7.65F,  7.62F,  7.62F,  7.45F,  7.28F,  7.15F,  7.05F,  7.04F,  7.16F,  7.47F,  8.04F,
    8.88F,  10.01F, 24.88F, 16.64F, 14.59F, 16.16F, 17.56F, 18.62F, 21.47F, 22.79F, 19.29F, 18.66F, 17.73F,
    16.54F, 15.21F, 13.8F,  12.36F, 10.95F, 9.65F,  8.4F,   7.32F,  6.31F,  5.43F,  4.68F,  4.02F,  3.45F,
    2.96F,  2.55F,  2.19F,  1.89F,  1.64F,  1.53F,  1.27F,  1.1F,   0.99F,  0.88F,  0.76F,  0.68F,  0.61F,
    0.56F,  0.54F,  0.51F,  0.47F,  0.47F,  0.43F,  0.46F,  0.47F,  0.4F,   0.33F,  0.27F,  0.0F,   0.0F,
    0.0F,   0.0F,   0.0F,   0.0F,   0.0F,   0.0F,   0.0F,   0.0F,
};

// The lone high samples are the lamp's mercury lines caught by the 5 nm grid: 44.14 at index 19 is
// 435 nm and 29.52 at index 41 is 545 nm. They are not outliers to be smoothed away.
constexpr Samples illuminant_f7 = {
    0.0F,   0.0F,   0.0F,   0.0F,   0.0F,   0.0F,   0.0F,   0.0F,   2.56F,  3.18F,  3.84F,  4.53F,  6.15F,
    19.37F, 7.37F,  7.05F,  7.71F,  8.41F,  9.15F,  44.14F, 17.52F, 11.35F, 12.0F,  12.58F, 13.08F, 13.45F,
    13.71F, 13.88F, 13.95F, 13.93F, 13.82F, 13.64F, 13.43F, 13.25F, 13.08F, 12.93F, 12.78F, 12.6F,  12.44F,
    12.33F, 12.26F, 29.52F, 17.05F, 12.44F, 12.58F, 12.72F, 12.83F, 15.46F, 16.75F, 12.83F, 12.67F, 12.45F,
    12.19F, 11.89F, 11.6F,  11.35F, 11.12F, 10.95F, 10.76F, 10.42F, 10.11F, 10.04F, 10.02F, 10.11F, 9.87F,
    8.65F,  7.27F,  6.44F,  5.83F,  5.41F,  5.04F,  4.57F,  4.12F,  3.77F,  3.46F,  3.08F,  2.73F,  2.47F,
    2.25F,  2.06F,  1.9F,   1.75F,  1.62F,  1.54F,  1.45F,  1.32F,  1.17F,  0.99F,  0.81F,  0.0F,   0.0F,
    0.0F,   0.0F,   0.0F,   0.0F,   0.0F,   0.0F,   0.0F,   0.0F,
};

// A narrow-band lamp with its main peaks at 545 nm (72.84, index 41) and 610 nm (55.27, index 54).
// At 560 nm it has just 2.83, where D50 and D65 have 100, so the arrays do not share a common
// level and must be normalised before illuminants are compared.
constexpr Samples illuminant_f11 = {
    0.0F,   0.0F,  0.0F,  0.0F,   0.0F,   0.0F,   0.0F,  0.0F,  0.91F, 0.63F,  0.46F,  0.37F,  1.29F,  12.68F, 1.59F,
    1.79F,  2.46F, 3.33F, 4.49F,  33.94F, 12.13F, 6.95F, 7.19F, 7.12F, 6.72F,  6.13F,  5.46F,  4.79F,  5.66F,  14.29F,
    14.96F, 8.97F, 4.72F, 2.33F,  1.47F,  1.1F,   0.89F, 0.83F, 1.18F, 4.9F,   39.59F, 72.84F, 32.61F, 7.52F,  2.83F,
    1.96F,  1.67F, 4.43F, 11.28F, 14.76F, 12.73F, 9.74F, 7.33F, 9.72F, 55.27F, 42.58F, 13.18F, 13.16F, 12.26F, 5.11F,
    2.07F,  2.34F, 3.58F, 3.01F,  2.48F,  2.14F,  1.54F, 1.33F, 1.46F, 1.94F,  2.0F,   1.2F,   1.35F,  4.1F,   5.58F,
    2.51F,  0.57F, 0.27F, 0.23F,  0.21F,  0.24F,  0.24F, 0.2F,  0.24F, 0.32F,  0.26F,  0.16F,  0.12F,  0.09F,  0.0F,
    0.0F,   0.0F,  0.0F,  0.0F,   0.0F,   0.0F,   0.0F,  0.0F,  0.0F,
};

// CIE illuminant C, 340..770 nm.
constexpr Samples illuminant_c = {
    2.7F,   4.85F,   7.0F,    9.95F,   12.9F,   17.2F,  21.4F,   27.5F,   33.0F,   39.92F, 47.4F,  55.17F, 63.3F,
    71.81F, 80.6F,   89.53F,  98.1F,   105.8F,  112.4F, 117.75F, 121.5F,  123.45F, 124.0F, 123.6F, 123.1F, 123.3F,
    123.8F, 124.09F, 123.9F,  122.92F, 120.7F,  116.9F, 112.1F,  106.98F, 102.3F,  98.81F, 96.9F,  96.78F, 98.0F,
    99.94F, 102.1F,  103.95F, 105.2F,  105.67F, 105.3F, 104.11F, 102.3F,  100.15F, 97.8F,  95.43F, 93.2F,  91.22F,
    89.7F,  88.83F,  88.4F,   88.19F,  88.1F,   88.06F, 88.0F,   87.86F,  87.8F,   87.99F, 88.2F,  88.2F,  87.9F,
    87.22F, 86.3F,   85.3F,   84.0F,   82.21F,  80.2F,  78.24F,  76.3F,   74.36F,  72.4F,  70.4F,  68.3F,  66.3F,
    64.4F,  62.8F,   61.5F,   60.2F,   59.2F,   58.5F,  58.1F,   58.0F,   58.2F,   0.0F,   0.0F,   0.0F,   0.0F,
    0.0F,   0.0F,    0.0F,    0.0F,    0.0F,    0.0F,   0.0F,    0.0F,
};

// CIE daylight D50: S0 + M1 S1 + M2 S2 of the CIE daylight components with M1 = -1.040 and
// M2 = 0.367 (5003 K), rounded to three decimals as the CIE tabulates it.
constexpr Samples illuminant_d50 = {
    17.948F,  19.479F,  21.01F,  22.476F, 23.942F, 25.451F,  26.961F,  25.724F,  24.488F,  27.179F,  29.871F,
    39.589F,  49.308F,  52.91F,  56.513F, 58.273F, 60.034F,  58.926F,  57.818F,  66.321F,  74.825F,  81.036F,
    87.247F,  88.93F,   90.612F, 90.99F,  91.368F, 93.238F,  95.108F,  93.536F,  91.963F,  93.843F,  95.724F,
    96.168F,  96.613F,  96.871F, 97.129F, 99.614F, 102.099F, 101.427F, 100.755F, 101.536F, 102.317F, 101.158F,
    100.0F,   98.868F,  97.735F, 98.326F, 98.918F, 96.208F,  93.499F,  95.593F,  97.688F,  98.478F,  99.269F,
    99.155F,  99.042F,  97.382F, 95.722F, 97.29F,  98.857F,  97.262F,  95.667F,  96.928F,  98.19F,   100.597F,
    103.003F, 101.068F, 99.133F, 93.257F, 87.381F, 89.492F,  91.604F,  92.246F,  92.889F,  84.872F,  76.854F,
    81.683F,  86.511F,  89.546F, 92.58F,  85.405F, 78.23F,   67.961F,  57.692F,  70.307F,  82.923F,  80.598F,
    78.274F,  78.914F,  79.554F, 76.478F, 73.402F, 68.661F,  63.92F,   67.349F,  70.777F,  72.609F,  74.442F,
};
// CIE equal-energy illuminant E.
constexpr Samples illuminant_e = [] {
    // The lambda lets the array be filled at compile time, so the result is a constant like the
    // listed spectra and `record_of` can take its address in a constant expression.
    Samples values{};
    // The flat level of 100 agrees with the value D50, D65 and the computed radiators have at 560
    // nm.
    values.fill(100.0F);
    return values;
}();

// U30, 43 samples from 360 nm in steps of 10 nm.
constexpr std::array<float, 43> illuminant_u30 = {
    0.0F,       0.0F,     4.25667F,   -7.34579F, 4.85985F,  1.6026F,   -1.36652F, 6.6895F,   8.24031F,
    0.241628F,  1.37048F, 0.919882F,  2.48405F,  7.94935F,  2.0205F,   0.445F,    0.329501F, -2.60509F,
    26.5346F,   24.1227F, -0.404075F, 1.47768F,  8.09931F,  10.6784F,  2.95287F,  37.7116F,  16.1614F,
    6.50381F,   1.15625F, 2.29569F,   1.86802F,  0.984487F, 0.807818F, 1.45427F,  0.730927F, 4.61272F,
    -0.459779F, 0.0F,     0.0F,       0.0F,      0.0F,      0.0F,      0.0F,
};

// Planck's radiator at the temperature on the built-in sampling, relative to 100 at 560 nm, with the
// second radiation constant c2 = 1.4388e-2 m K of the CIE's definition of illuminant A. Computed in
// double and rounded to float.
Samples planck_spectrum(double kelvin) noexcept
{
    // The constant is in metre kelvin, which is why wavelengths are converted from nanometres
    // before they meet it.
    constexpr double c2 = 1.4388e-2;
    // Gives spectral radiance up to a constant factor. The first radiation constant is left out
    // because it cancels when each sample is divided by the value at 560 nm.
    const auto radiance = [kelvin](double nm) {
        const double metres = nm * 1e-9;
        // `expm1` computes e^x - 1 without the loss of digits that subtracting 1 would bring for
        // small x. At 560 nm and 2856 K the exponent is about 9.0. The temperature must be above
        // 0, as it stands in the divisor.
        return 1.0 / (std::pow(metres, 5.0) * std::expm1(c2 / (metres * kelvin)));
    };
    // Computed once before the loop, as every sample is scaled by it. Index 44 falls exactly on
    // 560 nm and so comes out as 100.
    const double at_560 = radiance(560.0);
    Samples values{};
    for (std::int32_t i = 0; i < builtin_samples; ++i) {
        // The wavelength is worked out from the index instead of being summed up step by step, so
        // no rounding error builds up along the spectrum.
        const double nm = static_cast<double>(builtin_first) + static_cast<double>(builtin_step) * i;
        // At 2856 K the first sample, 340 nm, comes to about 3.6; at 5000 K it is about 43.
        // Narrowing to float is left to this last step.
        values[static_cast<std::size_t>(i)] = static_cast<float>(100.0 * radiance(nm) / at_560);
    }
    return values;
}

// Wraps an array that lies on the common grid. The parameter type fixes the length at 99, so a
// spectrum sampled differently cannot be passed by mistake and needs a record written out by hand,
// as U30 has.
constexpr Spectral_builtin record_of(const Samples& values)
{
    // The record stores a pointer to the samples, not a copy, so the array must outlive it. The
    // callers pass arrays with static storage, and the constexpr records below would not compile
    // with anything else.
    return Spectral_builtin{1, builtin_samples, builtin_first, builtin_step, values.data()};
}

}  // namespace

// The reference returned refers to a static object and stays valid after the call, so callers may
// keep it and must not free anything. Repeated calls with the same id give the same record.
const Spectral_builtin& spec_builtin_illuminant_record(std::int32_t illuminant) noexcept
{
    // Being static constexpr, these records are set up at compile time and need no initialisation
    // when the function runs; only the two radiators do.
    static constexpr Spectral_builtin b = record_of(illuminant_b);
    static constexpr Spectral_builtin c = record_of(illuminant_c);
    static constexpr Spectral_builtin d50 = record_of(illuminant_d50);
    static constexpr Spectral_builtin d65 = record_of(illuminant_d65);
    static constexpr Spectral_builtin e = record_of(illuminant_e);
    static constexpr Spectral_builtin f2 = record_of(illuminant_f2);
    static constexpr Spectral_builtin f7 = record_of(illuminant_f7);
    static constexpr Spectral_builtin f11 = record_of(illuminant_f11);
    // U30 has its own grid, so its record spells out start and step: 43 samples from 360 nm in
    // steps of 10 nm end at 780 nm. Code that reads a record must therefore use the record's own
    // sampling and not assume 99 samples.
    static constexpr Spectral_builtin u30{1, static_cast<std::int32_t>(illuminant_u30.size()), 360.0F, 10.0F,
                                          illuminant_u30.data()};
    switch (illuminant) {
    // The braces give each radiator a scope of its own, which is needed because both cases name
    // their array `values`.
    case spec_illuminant_a: {
        // The radiators are computed once, on first use (thread-safe static initialisation).
        static const Samples values = planck_spectrum(2856.0);
        // Must follow `values`, whose data it points to. Both have to be static: with a local
        // array the record would be left pointing at freed stack memory once the function returns.
        static const Spectral_builtin a = record_of(values);
        return a;
    }
    case spec_illuminant_blackbody: {
        // Same formula and grid as illuminant A, with only the temperature changed. The result is
        // a smooth curve without the bumps of the D50 daylight spectrum, so the two are not
        // interchangeable although their colour temperatures are close.
        static const Samples values = planck_spectrum(5000.0);
        static const Spectral_builtin blackbody = record_of(values);
        return blackbody;
    }
    // B and C have data up to 770 nm, index 86; the 12 samples from 775 nm on are 0, so a sum
    // weighted by either takes nothing from that end.
    case spec_illuminant_b:
        return b;
    case spec_illuminant_c:
        return c;
    case spec_illuminant_d65:
        return d65;
    case spec_illuminant_e:
        return e;
    // The three F lamps hold data from index 8 to index 88, 380 to 780 nm, and zeros on both
    // sides.
    case spec_illuminant_f2:
        return f2;
    case spec_illuminant_f7:
        return f7;
    case spec_illuminant_f11:
        return f11;
    case spec_illuminant_u30:
        return u30;
    // D50 has no case of its own: it is reached here together with each id not listed above. A new
    // illuminant without a case would therefore yield D50 silently instead of an error.
    default:
        return d50;
    }
}

// Picks one curve of one observer. As with the illuminants, the reference is to static data, and
// each combination of arguments gives a usable record.
const Spectral_builtin& spec_builtin_observer_record(std::int32_t observer, std::int32_t channel) noexcept
{
    // The position in each array is the channel number: 0 for x, 1 for y, 2 for z. The index
    // computed below relies on this order.
    static constexpr std::array<Spectral_builtin, 3> two_degree = {record_of(cmf_2deg_x), record_of(cmf_2deg_y),
                                                                   record_of(cmf_2deg_z)};
    static constexpr std::array<Spectral_builtin, 3> ten_degree = {record_of(cmf_10deg_x), record_of(cmf_10deg_y),
                                                                   record_of(cmf_10deg_z)};
    // Just 1 and 2 are taken over; everything else, negative numbers included, becomes 0. The
    // index thus stays within the three records, and a channel of 3 or -1 gives the x curve.
    const std::size_t index = channel == 1 || channel == 2 ? static_cast<std::size_t>(channel) : 0;
    // An observer other than the 10-degree one is answered with the 2-degree curves, so that is
    // the default for unknown ids.
    return observer == spec_observer_10deg ? ten_degree[index] : two_degree[index];
}

namespace {

// Builds a new table from a record and hands ownership to the caller. Null stands for either
// failure, no memory for the table object or a refused initialisation, and the caller cannot tell
// them apart.
std::unique_ptr<Spectral_table> table_of(const Spectral_builtin& record)
{
    // The nothrow form returns null when memory for the object runs out, which is why the pointer
    // is tested before it is used.
    std::unique_ptr<Spectral_table> table(new (std::nothrow) Spectral_table);
    // The order of the two tests matters, since `init_builtin` is called through the pointer. It
    // reports failure as 0; the table made so far is then released by the `unique_ptr` on return.
    if (!table || table->init_builtin(record) == 0) {
        return nullptr;
    }
    return table;
}

}  // namespace

std::unique_ptr<Spectral_table> spec_builtin_illuminant(std::int32_t illuminant)
{
    // Each call builds a separate table, even for the same id, so callers that need a spectrum
    // repeatedly should hold on to theirs. An unknown id gives a D50 table, not null.
    return table_of(spec_builtin_illuminant_record(illuminant));
}

std::unique_ptr<Spectral_table> spec_builtin_observer(std::int32_t observer, std::int32_t channel)
{
    // Tristimulus work needs three calls, with channels 0, 1 and 2, and each result has to be
    // checked for null by itself.
    return table_of(spec_builtin_observer_record(observer, channel));
}
