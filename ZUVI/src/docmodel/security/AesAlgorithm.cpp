/*
 * Runs Rijndael through lookup tables that are computed at run time instead of being written out
 * as constants. The first engine, or the first request for an S-box, builds them under a
 * once-flag, and the cipher then reads them without locking. A caller sets the sizes, expands a
 * key for one direction and then transforms blocks. The decryption schedule is laid out so that
 * the same round loop serves both directions. While the round count is zero, the transforming
 * calls return without writing output.
 */
#include "security/AesAlgorithm.h"

#include <cstring>
#include <mutex>

namespace {

struct AesTables {
  uint8_t inverse[256];  // multiplicative inverses in GF(2^8)
  uint8_t sbox[256];
  uint8_t invSbox[256];
  // Read at i / m_Nk - 1. The largest index is 28, reached by a 4-word key with 8-word blocks at
  // word 116 of 120, so 32 entries are enough.
  uint32_t rcon[32];
  uint32_t fwd[4][256];   // S-box times the MixColumns column, per input row
  uint32_t inv[4][256];   // inverse S-box times the InvMixColumns column
  uint32_t last[4][256];  // S-box value alone, placed at the row's byte
  uint32_t invLast[4][256];
};

AesTables g_Tables;
std::once_flag g_TablesOnce;

// Multiplies in GF(2^8) by shifting and adding. When a shift drops the top bit, 0x1B folds it back
// in, so Mul(0x80, 2) gives 0x1B.
uint8_t Mul(uint8_t a, uint8_t b) {
  uint8_t r = 0;
  while (b) {
    if (b & 1) r ^= a;
    a = static_cast<uint8_t>((a << 1) ^ ((a & 0x80) ? 0x1B : 0));
    b >>= 1;
  }
  return r;
}

uint32_t Word(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
  return (uint32_t(b0) << 24) | (uint32_t(b1) << 16) | (uint32_t(b2) << 8) | b3;
}

uint32_t RotateRight8(uint32_t w, int times) {
  for (int i = 0; i < times; ++i) w = (w >> 8) | (w << 24);
  return w;
}

// Searches all products for the one equal to 1, a cost paid once per process. Zero has no inverse
// and is mapped to itself, as the S-box requires.
void CheckInverses(AesTables& t) {
  t.inverse[0] = 0;
  for (int a = 1; a < 256; ++a)
    for (int b = 1; b < 256; ++b)
      if (Mul(uint8_t(a), uint8_t(b)) == 1) {
        t.inverse[a] = uint8_t(b);
        break;
      }
}

void CheckByteSub(AesTables& t) {
  for (int x = 0; x < 256; ++x) {
    uint8_t b = t.inverse[x];
    uint8_t s = 0x63;
    for (int i = 0; i < 8; ++i) {
      // Output bit i combines inverse bits i and i+4 to i+7, modulo 8. For x = 1 the inverse is 1,
      // which sets bits 0 to 4, and 0x63 ^ 0x1F gives 0x7C.
      int bit = ((b >> i) ^ (b >> ((i + 4) & 7)) ^ (b >> ((i + 5) & 7)) ^ (b >> ((i + 6) & 7)) ^
                 (b >> ((i + 7) & 7))) & 1;
      s ^= uint8_t(bit << i);
    }
    t.sbox[x] = s;
  }
}

void BuildTables() {
  AesTables& t = g_Tables;
  CheckInverses(t);
  CheckByteSub(t);
  // Must follow the finished S-box. That table is a permutation, so this fills every entry.
  for (int x = 0; x < 256; ++x) t.invSbox[t.sbox[x]] = uint8_t(x);
  uint8_t rc = 1;
  for (int i = 0; i < 32; ++i) {
    t.rcon[i] = uint32_t(rc) << 24;
    rc = Mul(rc, 2);
  }
  for (int x = 0; x < 256; ++x) {
    uint8_t s = t.sbox[x], si = t.invSbox[x];
    uint32_t f = Word(Mul(s, 2), s, s, Mul(s, 3));
    uint32_t v = Word(Mul(si, 14), Mul(si, 9), Mul(si, 13), Mul(si, 11));
    for (int r = 0; r < 4; ++r) {
      // A byte in row r contributes the same coefficients moved down r rows, so rotation derives
      // the other tables: row 1 holds 3s, 2s, s, s from the top byte down.
      t.fwd[r][x] = RotateRight8(f, r);
      t.inv[r][x] = RotateRight8(v, r);
      t.last[r][x] = uint32_t(s) << (24 - 8 * r);
      t.invLast[r][x] = uint32_t(si) << (24 - 8 * r);
    }
  }
}

// ShiftRows offsets of rows 1 to 3 by block size (4, 6 or 8 words).
void ShiftOffsets(int nb, int& c1, int& c2, int& c3) {
  c1 = 1;
  c2 = nb == 8 ? 3 : 2;
  c3 = nb == 8 ? 4 : 3;
}

uint32_t Load(const uint8_t* p) { return Word(p[0], p[1], p[2], p[3]); }

void Store(uint32_t w, uint8_t* p) {
  p[0] = uint8_t(w >> 24);
  p[1] = uint8_t(w >> 16);
  p[2] = uint8_t(w >> 8);
  p[3] = uint8_t(w);
}

// Each output column is four table lookups and a round key word, which does substitution, row
// shift and column mixing in one step. For decryption, rk must hold the schedule prepared by
// StartDecryption.
template <int Nb>
void TransformBlock(const uint32_t* rk, int rounds, const uint8_t* in, uint8_t* out, bool inverse) {
  const AesTables& t = g_Tables;
  const auto& mid = inverse ? t.inv : t.fwd;
  const auto& fin = inverse ? t.invLast : t.last;
  int c1, c2, c3;
  ShiftOffsets(Nb, c1, c2, c3);
  // Decryption shifts the rows the other way.
  if (inverse) {
    // Stepping forward by Nb - c modulo Nb equals stepping back by c without a negative index.
    // With 8 words the offsets 1, 3, 4 become 7, 5, 4.
    c1 = Nb - c1;
    c2 = Nb - c2;
    c3 = Nb - c3;
  }
  uint32_t s[Nb], n[Nb];
  for (int j = 0; j < Nb; ++j) s[j] = Load(in + 4 * j) ^ rk[j];
  for (int r = 1; r <= rounds; ++r) {
    // The last round has no column mixing, so it uses the tables that merely place the substituted
    // byte.
    const auto& tab = r == rounds ? fin : mid;
    const uint32_t* k = rk + r * Nb;
    for (int j = 0; j < Nb; ++j)
      n[j] = tab[0][s[j] >> 24] ^ tab[1][(s[(j + c1) % Nb] >> 16) & 0xFF] ^
             tab[2][(s[(j + c2) % Nb] >> 8) & 0xFF] ^ tab[3][s[(j + c3) % Nb] & 0xFF] ^ k[j];
    // Each new column reads four old ones, so the old state must stay intact until the whole row
    // of columns is done.
    std::memcpy(s, n, sizeof s);
  }
  // The input was read completely before this point, so in and out may be the same block.
  for (int j = 0; j < Nb; ++j) Store(s[j], out + 4 * j);
}

// Turns the run-time block size into a template argument, so the loops and the modulo work with a
// constant.
void Transform(int nb, const uint32_t* rk, int rounds, const uint8_t* in, uint8_t* out, bool inverse) {
  switch (nb) {
    case 4: TransformBlock<4>(rk, rounds, in, out, inverse); break;
    case 6: TransformBlock<6>(rk, rounds, in, out, inverse); break;
    case 8: TransformBlock<8>(rk, rounds, in, out, inverse); break;
    default: break;
  }
}

uint32_t SubWord(uint32_t w) {
  const uint8_t* s = g_Tables.sbox;
  return Word(s[w >> 24], s[(w >> 16) & 0xFF], s[(w >> 8) & 0xFF], s[w & 0xFF]);
}

uint32_t InvMixColumn(uint32_t w) {
  // The inverse tables hold InvMixColumns of inverse S-box values; feeding
  // them S-box values cancels the substitution.
  const AesTables& t = g_Tables;
  return t.inv[0][t.sbox[w >> 24]] ^ t.inv[1][t.sbox[(w >> 16) & 0xFF]] ^
         t.inv[2][t.sbox[(w >> 8) & 0xFF]] ^ t.inv[3][t.sbox[w & 0xFF]];
}

}  // namespace

AesAlgorithm::AesAlgorithm() { std::call_once(g_TablesOnce, BuildTables); }

const uint8_t* AesAlgorithm::SBox() {
  std::call_once(g_TablesOnce, BuildTables);
  return g_Tables.sbox;
}

const uint8_t* AesAlgorithm::InverseSBox() {
  std::call_once(g_TablesOnce, BuildTables);
  return g_Tables.invSbox;
}

void AesAlgorithm::SetParameters(int keyBits, int blockBits) {
  auto valid = [](int bits) { return bits == 128 || bits == 192 || bits == 256; };
  if (!valid(keyBits) || !valid(blockBits)) {
    m_Nb = m_Nk = m_Rounds = 0;
    return;
  }
  m_Nk = keyBits / 32;
  m_Nb = blockBits / 32;
  // The larger size decides: a 128-bit key and block give 10 rounds, and a 256-bit key gives 14
  // with any block size.
  m_Rounds = (m_Nk > m_Nb ? m_Nk : m_Nb) + 6;
}

// Reads 4 * m_Nk bytes of key, then derives each further word from the one before it and the one
// m_Nk places back. Eight-word keys get an additional substitution halfway through each group. The
// longest schedule, 15 round keys of 8 words, fills m_Schedule exactly.
void AesAlgorithm::ExpandKey(const uint8_t* key) {
  const int total = m_Nb * (m_Rounds + 1);
  for (int i = 0; i < m_Nk; ++i) m_Schedule[i] = Load(key + 4 * i);
  for (int i = m_Nk; i < total; ++i) {
    uint32_t temp = m_Schedule[i - 1];
    if (i % m_Nk == 0)
      temp = SubWord((temp << 8) | (temp >> 24)) ^ g_Tables.rcon[i / m_Nk - 1];
    else if (m_Nk > 6 && i % m_Nk == 4)
      temp = SubWord(temp);
    m_Schedule[i] = m_Schedule[i - m_Nk] ^ temp;
  }
}

void AesAlgorithm::StartEncryption(const uint8_t* key) {
  if (m_Rounds == 0) return;
  ExpandKey(key);
}

void AesAlgorithm::StartDecryption(const uint8_t* key) {
  if (m_Rounds == 0) return;
  ExpandKey(key);
  // The inverse round tables mix columns before the round key is added, so the inner keys must be
  // mixed too. The first and last keys meet no mixing and stay as they are.
  for (int r = 1; r < m_Rounds; ++r)
    for (int j = 0; j < m_Nb; ++j) m_Schedule[r * m_Nb + j] = InvMixColumn(m_Schedule[r * m_Nb + j]);
  // Decryption applies the round keys backwards. The round count is even, so the middle key stays
  // in place: with 10 rounds, key 5.
  for (int a = 0, b = m_Rounds; a < b; ++a, --b)
    for (int j = 0; j < m_Nb; ++j) {
      uint32_t tmp = m_Schedule[a * m_Nb + j];
      m_Schedule[a * m_Nb + j] = m_Schedule[b * m_Nb + j];
      m_Schedule[b * m_Nb + j] = tmp;
    }
}

void AesAlgorithm::EncryptBlock(const uint8_t* in, uint8_t* out) const {
  if (m_Rounds) Transform(m_Nb, m_Schedule, m_Rounds, in, out, false);
}

void AesAlgorithm::DecryptBlock(const uint8_t* in, uint8_t* out) const {
  if (m_Rounds) Transform(m_Nb, m_Schedule, m_Rounds, in, out, true);
}

void AesAlgorithm::Encrypt(const uint8_t* in, uint8_t* out, unsigned long blocks, BlockMode mode) const {
  if (m_Rounds == 0 || blocks == 0) return;
  const int bs = GetBlockBytes();
  if (mode == ECB) {
    for (unsigned long k = 0; k < blocks; ++k) EncryptBlock(in + k * bs, out + k * bs);
  } else if (mode == CBC) {
    uint8_t chain[4 * kMaxWords] = {};
    uint8_t x[4 * kMaxWords];
    for (unsigned long k = 0; k < blocks; ++k) {
      // The input block is consumed into x before output is written, so encrypting in place works
      // here as well.
      for (int i = 0; i < bs; ++i) x[i] = chain[i] ^ in[k * bs + i];
      EncryptBlock(x, out + k * bs);
      std::memcpy(chain, out + k * bs, bs);
    }
  }
}

void AesAlgorithm::Decrypt(const uint8_t* in, uint8_t* out, unsigned long blocks, BlockMode mode) const {
  if (m_Rounds == 0 || blocks == 0) return;
  const int bs = GetBlockBytes();
  if (mode == ECB) {
    for (unsigned long k = 0; k < blocks; ++k) DecryptBlock(in + k * bs, out + k * bs);
  } else if (mode == CBC) {
    // Keep the previous cipher block aside so that in and out may coincide.
    uint8_t chain[4 * kMaxWords] = {};
    uint8_t cur[4 * kMaxWords];
    for (unsigned long k = 0; k < blocks; ++k) {
      std::memcpy(cur, in + k * bs, bs);
      DecryptBlock(cur, out + k * bs);
      for (int i = 0; i < bs; ++i) out[k * bs + i] ^= chain[i];
      std::memcpy(chain, cur, bs);
    }
  }
}
