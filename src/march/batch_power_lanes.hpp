// The approximation of batch_power.cpp and its loop over a batch, on lanes of
// one width. Not a header of its own: batch_power.cpp includes it once for
// each instruction set, inside a namespace compiled for that set, which
// defines `lanes` and `bits` (doubles and 64-bit unsigned integers, `width`
// of each), and to_bits, to_lanes, fused, lookup and certain_lanes for them.
// So the same source is every path's arithmetic.

struct approximation {
    lanes high;
    lanes low;
    lanes shifted;  // n in its low bits
};

inline lanes splat(double c) { return lanes{} + c; }

inline approximation approximate(lanes t)
{
    const lanes y_high = t * splat(ln_base_high);
    const lanes y_low = fused(t, splat(ln_base_low), fused(t, splat(ln_base_high), -y_high));
    const lanes shifted = fused(y_high, splat(units_per_one), splat(shifter));
    const lanes n = shifted - splat(shifter);
    const lanes r_high = fused(n, splat(-unit_high), y_high);
    const lanes r_low = fused(n, splat(-unit_low), y_low);
    const lanes r = r_high + r_low;
    lanes p = fused(r, splat(1.0 / 720), splat(1.0 / 120));
    p = fused(r, p, splat(1.0 / 24));
    p = fused(r, p, splat(1.0 / 6));
    p = fused(r, p, splat(0.5));
    const lanes q = (r * r) * p;
    lanes table_high;
    lanes table_low;
    lookup(to_bits(shifted), table_high, table_low);
    // table (1 + r_high + r_low + q): the leading product exactly, then the
    // small terms, then exact sums.
    const lanes product = table_high * r_high;
    const lanes product_error = fused(table_high, r_high, -product);
    lanes small = table_low + product_error;
    small = fused(table_low, r, small);
    small = fused(table_high, r_low, small);
    small = fused(table_high, q, small);
    const lanes leading = table_high + product;
    const lanes leading_error = (table_high - leading) + product;
    const lanes rest = leading_error + small;
    const lanes high = leading + rest;
    return {high, (leading - high) + rest, shifted};
}

// The powers of some lanes, and a bit set for each lane that is certain.
inline lanes power_lanes(lanes t, unsigned& certain)
{
    const approximation a = approximate(t);
    certain = certain_lanes(t, a.high, a.low);
    // 2^(n >> 8) from the bits of n.
    const bits shifted = to_bits(a.shifted);
    const bits scale = ((shifted - (shifted & 255U)) << 44) + (bits64{1023} << 52);
    return a.high * to_lanes(scale);
}

// Every power, each one the library's: the approximation's where certain,
// std::pow's for the others, listed as they come, in chunks whose indices fit
// 16 bits. Returns how many were std::pow's.
[[gnu::flatten]] inline std::size_t raise_all(const double* exponents, double* powers,
                                              std::size_t count)
{
    constexpr std::size_t chunk = 256;
    std::uint16_t uncertain[chunk + 4];
    std::size_t handed = 0;
    for (std::size_t start = 0; start < count; start += chunk) {
        const std::size_t size = count - start < chunk ? count - start : chunk;
        const double* const t = exponents + start;
        double* const out = powers + start;
        std::size_t listed = 0;
        std::size_t i = 0;
        if constexpr (width > 1) {
            for (; i + width <= size; i += width) {
                unsigned certain = 0;
                lanes some;
                std::memcpy(&some, t + i, sizeof some);
                some = power_lanes(some, certain);
                std::memcpy(out + i, &some, sizeof some);
                // Four lanes at a time, without a branch: their doubtful ones
                // written at the end of the list, which grows by their count.
                for (std::size_t group = 0; group < width; group += 4) {
                    const unsigned doubtful = ~(certain >> group) & 15U;
                    const bits64 at = lane_list.lanes[doubtful] + (i + group) * 0x0001000100010001U;
                    std::memcpy(uncertain + listed, &at, sizeof at);
                    listed += lane_list.count[doubtful];
                }
            }
        }
        for (; i < size; ++i) {
            unsigned certain = 0;
            out[i] = portable::power_lanes(t[i], certain);
            uncertain[listed] = static_cast<std::uint16_t>(i);
            listed += certain == 0 ? 1 : 0;
        }
        for (std::size_t k = 0; k < listed; ++k) {
            out[uncertain[k]] = std::pow(density_base, t[uncertain[k]]);
        }
        handed += listed;
    }
    return handed;
}
