/*
 * Checks how stream objects hold, decode, compare and save their data, and how blocks of a file
 * are shared between readers. The stream tests build objects in memory or small documents with
 * TestPdf and compare the bytes with known text or with zlib's own result. The encryption tests
 * open a protected document and authenticate before they read or parse. The view tests write a
 * temporary file whose bytes depend on their offset, read it through SharedFileView or a
 * FileInputStream on top of it, and compare with the copy in memory.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "file/PDFFile.h"
#include "file/PDFObjectStream.h"
#include "security/CryptSystem.h"
#include "file/tests/TestPdf.h"
#include "filters/decode/NamedFilters.h"
#include "io/OutputBuffer.h"
#include "util/Exception.h"
#include "util/TextConversion.h"
#include "file/FileInputStream.h"
#include "io/CoreFile.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

namespace Core::testing {
namespace {

// Goes through the filter by name, without decode parameters, in blocks of 512 bytes until a read
// returns nothing. An error is passed on to the test, unlike in ReadUntilError.
std::string Inflate(const std::string& data) {
  auto in = PushNamedFilter(std::make_shared<MemoryInputStream>(ToByteString(data)), "FlateDecode", nullptr);
  std::string out;
  uint8_t block[512];
  for (uint64_t n; (n = in->Read(block, sizeof block)) > 0;) out.append(reinterpret_cast<char*>(block), n);
  return out;
}

TEST(PDFObjectStream, SavedWithItsLengthAndDescribedByItsNewOffset) {
  PDFObjectStream s(std::string("hello"));
  CMemory_Output_Buffer out;
  // Two bytes ahead of the stream make an offset counted from the start of the output differ from
  // one counted from the start of the object.
  out.Save("xx");
  EXPECT_TRUE(s.Save(&out, true, nullptr));
  EXPECT_EQ(out.String(), "xx<</Length 5>>stream\r\nhello\r\nendstream");
  // Once saved, the object has dropped its buffer and refers to its data by the place in the
  // output.
  EXPECT_EQ(s.GetBufferState(), Stream_Buffer_None);
  EXPECT_EQ(s.GetBuffer(), nullptr);
  // Two bytes of "xx", 13 of "<</Length 5>>" and 8 of "stream" with its line end: the data starts
  // at offset 23.
  EXPECT_EQ(s.GetDataOffset(), 2 + 13 + 8);
}

TEST(PDFObjectStream, DecodedDataIsSavedFlateEncodedWithoutTheOldFiltersParameters) {
  PDFObjectStream s(std::string(1000, '\0'));
  s.GetDict()->Put("Filter", PDFObjectName("LZWDecode"));
  PDFObjectDict parms;
  parms.Put("Predictor", PDFObjectInt(12));
  s.GetDict()->Put("DecodeParms", parms);
  // Declares the buffer to be plain bytes although the dictionary names LZW, so Save has to encode
  // them itself and replace both the filter and its parameters.
  s.SetBufferState(Stream_Buffer_Decoded);
  CMemory_Output_Buffer out;
  s.Save(&out, true, nullptr);
  const std::string text = out.String();
  EXPECT_NE(text.find("/Filter/FlateDecode"), std::string::npos);
  EXPECT_EQ(text.find("DecodeParms"), std::string::npos);
  const auto* length = s.GetDict()->Find("Length");
  ASSERT_NE(length, nullptr);
  const long long n = static_cast<const PDFObjectInt*>(length)->GetInt();
  // A thousand equal bytes shrink under Flate, so a Length below 1000 shows that the encoded size
  // was stored and not the size of the buffer.
  EXPECT_LT(n, 1000);
  // Skips the 8 characters of the keyword and its line end. The Length then cuts the data off
  // before "endstream".
  const size_t start = text.find("stream\r\n") + 8;
  EXPECT_EQ(Inflate(text.substr(start, size_t(n))), std::string(1000, '\0'));
}

TEST(PDFObjectStream, ConstructorsAndCompressionTypes) {
  struct Case {
    int type;
    const char* filter;
  } cases[] = {{0, nullptr}, {8, "DCTDecode"}, {12, "FlateDecode"}, {9, "JPXDecode"}, {3, "LZWDecode"}};
  PDFFile file;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // The test keeps no pointer to the array; it is handed over to the stream.
    PDFObjectStream s(new char[3]{1, 2, 3}, 3, ECompression_Type(c.type));
    const PDFObject* f = s.GetDict()->Find("Filter");
    if (!c.filter) {
      EXPECT_EQ(f, nullptr);
      EXPECT_EQ(s.GetCompressionType(file), Compression_None);
    } else {
      ASSERT_NE(f, nullptr);
      EXPECT_EQ(static_cast<const PDFObjectName*>(f)->GetName(), c.filter);
      EXPECT_NE(s.GetCompressionType(file), Compression_None);
    }
    EXPECT_EQ(s.GetBufferLength(), 3);
  }
  // Two filters in a row do not amount to one compression type, though each of these names alone
  // gives one in the cases above.
  PDFObjectStream pair;
  PDFObjectArray filters;
  filters.Add(PDFObjectName("FlateDecode"));
  filters.Add(PDFObjectName("DCTDecode"));
  pair.GetDict()->Put("Filter", filters);
  EXPECT_EQ(pair.GetCompressionType(file), Compression_None);
  PDFObjectStream abbreviated;
  abbreviated.GetDict()->Put("F", PDFObjectName("AHx"));
  EXPECT_EQ(abbreviated.GetCompressionType(file), Compression_None);
  // The same key with a full filter name is recognised, so the result before it came from the
  // value AHx and not from the key F.
  abbreviated.GetDict()->Put("F", PDFObjectName("LZWDecode"));
  EXPECT_EQ(abbreviated.GetCompressionType(file), Compression_LZW);
}

TEST(PDFObjectStream, BufferStatesAndComparison) {
  PDFFile file;
  PDFObjectStream s(std::string("data"));
  // With freeing switched off, Free_Buf leaves both the four bytes and the state as they were.
  s.SetCanFree(false);
  s.Free_Buf();
  EXPECT_EQ(s.GetBufferLength(), 4);
  EXPECT_EQ(s.GetBufferState(), Stream_Buffer_Stored);
  // A level at or below the state delivers the buffer unchanged.
  s.GetDict()->Put("Filter", PDFObjectName("FlateDecode"));
  // The four letters are not Flate data; the decoded state keeps the filter just put in the
  // dictionary from being applied to them.
  s.SetBufferState(Stream_Buffer_Decoded);
  EXPECT_EQ(s.GetDataAsString(file), "data");
  PDFObjectStream other;
  EXPECT_TRUE(PDFObjectStream().IsEqual(&other));
  // As soon as one side has a data offset, the comparison throws instead of answering false.
  s.SetDataOffset(40);
  EXPECT_THROW(s.IsEqual(&other), Exception);
  PDFObjectInt notAStream(1);
  try {
    other.IsEqual(&notAStream);
    // Reached only if no exception came; without it the test would pass silently in that case.
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.GetCode(), 17);
  }
  // Clone returns an object the caller owns. The copy has its four bytes of data too.
  std::unique_ptr<PDFObject> clone(s.Clone());
  EXPECT_EQ(static_cast<PDFObjectStream*>(clone.get())->GetBufferLength(), 4);
}

std::string Deflate(const std::string& data) {
  // compressBound gives the worst case for the allocation; compress2 then sets n to the length
  // really written, and the string is cut to it.
  uLongf n = compressBound(uLong(data.size()));
  std::string out(n, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(data.data()), uLong(data.size()),
            Z_DEFAULT_COMPRESSION);
  out.resize(n);
  return out;
}

// What zlib itself inflates of data before it stops.
std::string ZlibPrefix(const std::string& z) {
  // Zeroed members select zlib's default allocators and an empty input, which inflateInit reads.
  z_stream zs{};
  inflateInit(&zs);
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(z.data()));
  zs.avail_in = uInt(z.size());
  std::string out;
  uint8_t block[4096];
  // All input is supplied at once. Data that is cut short ends in Z_BUF_ERROR when no more
  // progress is possible, complete data in Z_STREAM_END; either leaves the loop after the output
  // of that last call has been appended.
  for (int r = Z_OK; r == Z_OK;) {
    zs.next_out = block;
    zs.avail_out = sizeof block;
    r = inflate(&zs, Z_NO_FLUSH);
    out.append(reinterpret_cast<char*>(block), sizeof block - zs.avail_out);
  }
  inflateEnd(&zs);
  return out;
}

// Words of a small alphabet: text that compresses about as content does.
std::string Words(size_t n) {
  std::string out;
  // The fixed start value gives the same text on every run. The first step yields x = 3429651764,
  // whose bits 16 to 19 are 12, the letter m, and whose top byte 204 is divisible by 6, so a space
  // follows. That space can make the result one longer than n.
  uint32_t x = 7;
  while (out.size() < n) {
    x = x * 1103515245u + 12345u;
    out += char('a' + (x >> 16) % 16);
    if ((x >> 24) % 6 == 0) out += ' ';
  }
  return out;
}

// Read until the end or the first error, the bytes before an error kept.
std::string ReadUntilError(InputStream& in) {
  std::string out;
  uint8_t block[4096];
  try {
    // Bytes count only once Read has returned, so a reader that decodes some and then fails has to
    // deliver those first and throw on a later call.
    for (uint64_t n; (n = in.Read(block, sizeof block)) > 0;) out.append(reinterpret_cast<char*>(block), n);
  } catch (const std::exception&) {
  }
  return out;
}

// Flate data in the file: read whole across the file's blocks, expanded far
// past its size, and, when damaged, read as far as zlib reads it.
TEST(PDFObjectStream, FlateStreamsInTheFileDecodeWholeOrAsFarAsZlibReads) {
  const std::string text = Words(300000);
  const std::string z = Deflate(text);
  ASSERT_GT(z.size(), size_t(3) * 32768) << "spans several blocks of the file";
  // The object made from this half gets a matching Length, so the damage lies in the Flate data
  // alone.
  const std::string cut = z.substr(0, z.size() / 2);
  // Two mebibytes of zeros, which Flate packs to about a thousandth of that size.
  const std::string zeros(size_t(2) << 20, '\0');
  const std::string packed = Deflate(zeros);
  auto stream = [](const std::string& data) {
    return "<< /Length " + std::to_string(data.size()) + " /Filter /FlateDecode >>\nstream\n" + data + "\nendstream";
  };
  TestPdf pdf;
  pdf.Obj(1, "<< /Type /Catalog >>");
  pdf.Obj(2, stream(z));
  pdf.Obj(3, stream(cut));
  pdf.Obj(4, stream(packed));
  pdf.ClassicXref("/Root 1 0 R");
  auto file = pdf.Load();
  auto at = [&](int n) { return static_cast<PDFObjectStream*>(file->GetObjByID(uint32_t(n))); };
  EXPECT_EQ(at(2)->GetDataAsString(*file), text);
  EXPECT_EQ(at(4)->GetDataAsString(*file), zeros);
  const std::string recovered = ZlibPrefix(cut);
  // Makes sure the comparison below covers a good part of the text, over 75000 bytes, and not two
  // nearly empty strings.
  ASSERT_GT(recovered.size(), text.size() / 4);
  // Opened as a reader, so that the bytes delivered before the error can be kept.
  auto damaged = at(3)->OpenRead(*file, Stream_Buffer_Decoded);
  ASSERT_TRUE(damaged);
  EXPECT_EQ(ReadUntilError(*damaged), recovered);
}

TEST(PDFObjectStream, FileStreamsReadThroughTheirFiltersAndSaveToAFile) {
  TestPdf pdf;
  pdf.Obj(1, "<< /Type /Catalog >>");
  // The Length of 11 counts ten hex digits and the closing mark.
  pdf.Obj(2, "<< /Length 11 /Filter /ASCIIHexDecode >>\nstream\n68656C6C6F>\nendstream");
  pdf.Obj(3, "<< /Length 4 >>\nstream\nrawr\nendstream");
  pdf.ClassicXref("/Root 1 0 R");
  auto file = pdf.Load();
  auto* hex = static_cast<PDFObjectStream*>(file->GetObjByID(2));
  EXPECT_EQ(hex->GetDataAsString(*file), "hello");
  std::string stored;
  // Asking for the stored level gives the hex digits with their end mark, even though the same
  // stream was decoded just before.
  auto raw = hex->OpenRead(*file, Stream_Buffer_Stored);
  uint8_t b[64];
  for (uint64_t n; (n = raw->Read(b, sizeof b)) > 0;) stored.append(reinterpret_cast<char*>(b), n);
  EXPECT_EQ(stored, "68656C6C6F>");
  EXPECT_TRUE(file->LoadDecryptStream(*hex));
  EXPECT_EQ(hex->GetBufferState(), Stream_Buffer_Decrypted);

  // The target already holds 100 bytes, so a save that did not truncate it would leave x
  // characters after "rawr".
  const std::string path = TestPdf::WriteFile("out.bin", std::string(100, 'x'));
  static_cast<PDFObjectStream*>(file->GetObjByID(3))->SaveToFile(*file, MultiByteToWideCharWrapper(path));
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  EXPECT_EQ(content.str(), "rawr");
}

TEST(PDFObjectStream, AStreamMadeInMemoryReadsPlainInAnEncryptedFile) {
  PDFFile file;
  file.Load(MultiByteToWideCharWrapper(std::string(ORLO_SOURCE_DIR) +
                                       "/ZUVI/src/docmodel/security/tests/data/r4aes-user.pdf"),
            nullptr);
  auto crypt = file.GetCryptSystem();
  ASSERT_TRUE(crypt && crypt->IsSecured());
  // After this the file is able to decrypt, yet a stream that was never stored in it must come
  // back as it was given.
  ASSERT_TRUE(crypt->AuthenticateUserPassword(L"user4a"));
  PDFObjectStream fresh(std::string("plain content 0 0 m"));
  EXPECT_EQ(fresh.GetDataAsString(file), "plain content 0 0 m");
}

TEST(PDFFileEncryption, TheEncryptionDictionaryIsNeverDecrypted) {
  PDFFile file;
  file.Load(MultiByteToWideCharWrapper(std::string(ORLO_SOURCE_DIR) +
                                       "/ZUVI/src/docmodel/security/tests/data/r4aes-user.pdf"),
            nullptr);
  ASSERT_TRUE(file.GetCryptSystem()->AuthenticateUserPassword(L"user4a"));
  // The document has its /Encrypt entry as a reference, and the object number in it is what the
  // two parses below differ by.
  const auto* ref = dynamic_cast<const PDFObjectReference*>(file.GetXrefTable()->GetEncrypt());
  ASSERT_NE(ref, nullptr);
  // The same text parsed as the /Encrypt object stays as stored; as any other
  // object it is decrypted (here: refused as too short for AES).
  const std::string text = "<< /O <00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff> >>";
  // Each call starts a new lexer on the text. The first token has to be read beforehand, since
  // ParseObject goes on from it; the number passed is the one the object is taken to have.
  auto parse = [&](uint32_t number) -> std::unique_ptr<PDFObject> {
    Lexer lexer(std::make_shared<MemoryInputStream>(ToByteString(text)));
    Token token;
    lexer.NextToken(&token);
    return std::unique_ptr<PDFObject>(file.ParseObject(lexer, token, number, 0, ""));
  };
  auto size_of_o = [](const PDFObject* dict) {
    const auto* o = static_cast<const PDFObjectDict*>(dict)->Find("O");
    return o ? static_cast<const PDFObjectString*>(o)->GetValue().size() : size_t(0);
  };
  // 64 hex digits make 32 bytes, so the string came through unchanged. The parsed object lives
  // until the end of the statement, long enough for its size to be taken.
  EXPECT_EQ(size_of_o(parse(ref->GetNumber()).get()), 32u);
  size_t elsewhere = 0;
  try {
    elsewhere = size_of_o(parse(ref->GetNumber() + 100).get());
  } catch (const std::exception&) {
    elsewhere = 0;  // refused: not whole AES blocks after the IV
  }
  // Passes whether the other parse threw or gave a string of another length; only an untouched 32
  // bytes fails.
  EXPECT_NE(elsewhere, 32u);
}

TEST(SignaturePlaceholders, RememberWhereTheyWereWritten) {
  PDFObjectHexSignature contents(std::string(4, '\0'));
  PDFObjectArraySignature range;
  for (int i = 0; i < 4; ++i) range.Add(PDFObjectInt(0));
  EXPECT_TRUE(contents.IsSignatureCheat());
  // An ordinary hex string with the same content, or a plain array, is not taken for a
  // placeholder.
  EXPECT_FALSE(PDFObjectHexString(std::string(4, '\0')).IsSignatureCheat());
  EXPECT_FALSE(PDFObjectArray().IsSignatureCheat());

  PDFObjectDict sig;
  sig.Put("Contents", contents);
  sig.Put("ByteRange", range);
  CMemory_Output_Buffer out;
  sig.Save(&out, true, nullptr);
  const std::string text = out.String();
  ASSERT_NE(text.find("<00000000>"), std::string::npos);
  // The position is asked of the objects given to Put and not of the dictionary's entries, so what
  // Save notes has to reach them. It is the offset of the opening bracket in the output.
  EXPECT_EQ(contents.GetWrittenPosition(), int64_t(text.find("<00000000>")));
  EXPECT_EQ(range.GetWrittenPosition(), int64_t(text.find("[0 0 0 0]")));
}

}  // namespace
}  // namespace Core::testing

namespace Core {
namespace {

// A file of the given number of blocks and a few bytes, whose bytes come
// from every bit of their offset: no block or run repeats another; removed
// with the fixture.
class ViewFile {
 public:
  // The extra 123 bytes leave a last block that is shorter than the others.
  explicit ViewFile(size_t blocks) : data_(blocks * SharedFileView::kBlockSize + 123, '\0') {
    constexpr uint32_t kMix = 2654435761u;
    // The product wraps at 32 bits and its top byte is kept: offsets 0, 1 and 2 give 00, 9e and
    // 3c.
    for (size_t i = 0; i < data_.size(); ++i) data_[i] = char((uint32_t(i) * kMix) >> 24);
    // mkstemp replaces the X characters in place, so path_ names the real file from here on. If it
    // fails, written_ stays false and Open reports that to the test.
    const int fd = mkstemp(path_.data());
    if (fd < 0) return;
    written_ = ::write(fd, data_.data(), data_.size()) == ssize_t(data_.size());
    ::close(fd);
  }
  ~ViewFile() { std::remove(path_.c_str()); }
  bool Open(CCore_File& file) const { return written_ && file.Open(Utf8ToWideChar(path_), true); }
  const std::string& Data() const { return data_; }

 private:
  std::string data_;
  std::string path_ = (std::filesystem::temp_directory_path() / "orlo-view-XXXXXX").string();
  bool written_ = false;
};

TEST(SharedFileView, ThreadsReadingAcrossMoreBlocksThanSlotsGetTheFilesBytes) {
  // More blocks than slots, read by eight threads from their own places
  // while another keeps resetting the view: every byte lent is the file's
  // byte at that offset, whichever buffer it came to be read into.
  constexpr size_t kBlocks = SharedFileView::kSlots * 2 + 8;
  const ViewFile source(kBlocks);
  const std::string& data = source.Data();
  // Declared after the source, so it is destroyed before the source removes the file from disk.
  CCore_File file;
  ASSERT_TRUE(source.Open(file));
  SharedFileView view(&file);
  std::atomic<bool> stop{false};
  std::thread resetter([&] {
    while (!stop) {
      view.Reset();
      std::this_thread::yield();
    }
  });
  constexpr int kThreads = 8;
  // Sized before the threads start; each one changes only its own element, so no lock is needed,
  // and the counts are checked after the join.
  std::vector<int> wrong(kThreads, 0);
  std::vector<std::thread> readers;
  for (int t = 0; t < kThreads; ++t)
    readers.emplace_back([&, t] {
      for (int round = 0; round < 200; ++round) {
        // Steps of 7 blocks per round and 5 per thread spread the reads, and 1000 bytes per thread
        // shift them within a block: thread 1 starts round 0 at block 5, byte 1000.
        const int64_t start = int64_t(((round * 7 + t * 5) % kBlocks) * SharedFileView::kBlockSize + 1000 * t);
        FileInputStream in(&view, start, start + 5000);
        std::string got(5000, '\0');
        const uint64_t n = in.Read(reinterpret_cast<uint8_t*>(got.data()), got.size());
        const size_t want = std::min<size_t>(5000, data.size() - size_t(start));
        if (n != want || got.compare(0, want, data, size_t(start), want) != 0) ++wrong[size_t(t)];
      }
    });
  // The readers are joined before the flag is set, so the resets go on as long as there is
  // reading.
  for (auto& r : readers) r.join();
  stop = true;
  resetter.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[size_t(t)], 0) << "thread " << t;
  EXPECT_EQ(view.Size(), int64_t(data.size()));
}

TEST(SharedFileView, ABlockStillHeldKeepsItsBytesWhileOthersAreReadAndDropped) {
  // Block 0 is held while every slot is replaced again and again and the
  // replaced blocks' buffers go to later reads: the held one is never among
  // them. A block also outlives its view.
  constexpr size_t kBlocks = SharedFileView::kSlots * 3;
  const ViewFile source(kBlocks);
  const std::string& data = source.Data();
  CCore_File file;
  ASSERT_TRUE(source.Open(file));
  // Declared outside the inner scope so that it outlives the view, which the last two checks rely
  // on.
  std::shared_ptr<const SharedFileView::Block> held;
  {
    SharedFileView view(&file);
    held = view.Get(0);
    ASSERT_TRUE(held);
    for (int round = 0; round < 3; ++round)
      for (size_t index = 1; index < kBlocks; ++index) {
        const std::shared_ptr<const SharedFileView::Block> block = view.Get(int64_t(index));
        ASSERT_TRUE(block);
        ASSERT_NE(block.get(), held.get());
        ASSERT_EQ(block->size, SharedFileView::kBlockSize);
        EXPECT_EQ(std::memcmp(block->data.get(), data.data() + index * SharedFileView::kBlockSize,
                              SharedFileView::kBlockSize),
                  0)
            << "block " << index << " round " << round;
      }
    // The end of the file: a block cut short.
    const std::shared_ptr<const SharedFileView::Block> last = view.Get(int64_t(kBlocks));
    ASSERT_TRUE(last);
    // The full blocks are numbered from 0 to kBlocks - 1, so this index holds the 123 bytes of the
    // tail; the one after it gives null.
    EXPECT_EQ(last->size, data.size() - kBlocks * SharedFileView::kBlockSize);
    EXPECT_FALSE(view.Get(int64_t(kBlocks) + 1));
  }
  ASSERT_EQ(held->size, SharedFileView::kBlockSize);
  EXPECT_EQ(std::memcmp(held->data.get(), data.data(), SharedFileView::kBlockSize), 0);
}

TEST(SharedFileView, AStreamsRangeIsReadWithoutKeepingTheBlocksInsideIt) {
  // A stream's data is read once, lent whole to a decoder or read on: the
  // blocks between its first and its last are not kept in the view, so they
  // are read from the file again when asked for; its first block, which
  // holds the objects before it too, is kept. A range past the file's
  // end (a damaged Length) reads up to the end.
  constexpr uint64_t kBlock = SharedFileView::kBlockSize;
  constexpr size_t kBlocks = 8;
  const ViewFile source(kBlocks);
  const std::string& data = source.Data();
  CCore_File file;
  ASSERT_TRUE(source.Open(file));
  struct Case {
    int64_t start, end;
  };
  // In order: from inside block 0 to 7 bytes into block 3; exactly blocks 1 to 4; up to the end of
  // the file; 4000 bytes past that end; and a range within block 2.
  const Case cases[] = {{100, int64_t(3 * kBlock + 7)},
                        {int64_t(kBlock), int64_t(5 * kBlock)},
                        {int64_t(4 * kBlock + 5), int64_t(data.size())},
                        {int64_t(4 * kBlock + 5), int64_t(data.size() + 4000)},
                        {int64_t(2 * kBlock + 10), int64_t(2 * kBlock + 900)}};
  for (const bool whole : {true, false})
    for (const Case c : cases) {
      SCOPED_TRACE(::testing::Message() << (whole ? "lent whole " : "read ") << c.start << "-" << c.end);
      // A new view for each case, so that no block kept by an earlier one is counted.
      SharedFileView view(&file);
      FileInputStream in(&view, c.start, c.end);
      const size_t want = std::min<size_t>(size_t(c.end), data.size()) - size_t(c.start);
      // Ten bytes more than expected, so that a read running past the range shows in the length.
      std::string got(want + 10, '\0');
      if (whole) {
        const uint8_t* lent = nullptr;
        uint64_t available = 0;
        ASSERT_TRUE(in.BorrowRest(lent, available, kMaxCollectedBytes));
        ASSERT_EQ(available, want);
        got.assign(reinterpret_cast<const char*>(lent), available);
      } else {
        got.resize(in.Read(reinterpret_cast<uint8_t*>(got.data()), got.size()));
        ASSERT_EQ(got.size(), want);
      }
      EXPECT_EQ(got.compare(0, want, data, size_t(c.start), want), 0);
      const int64_t first = c.start / int64_t(kBlock);
      // The end is exclusive: a range ending at 5 * kBlock has its last byte in block 4.
      const int64_t last = (c.end - 1) / int64_t(kBlock);
      // Bounded by the bytes really there, so a range past the end of the file does not ask for
      // blocks that do not exist.
      for (int64_t index = first; index <= (c.start + int64_t(want) - 1) / int64_t(kBlock); ++index) {
        const uint64_t before = view.BytesRead();
        ASSERT_TRUE(view.Get(index));
        // Get adds to the byte count when it goes to the file; an unchanged count means that the
        // view still had the block.
        const bool kept = view.BytesRead() == before;
        // Lent whole, the range is read past the view after its first block.
        EXPECT_EQ(kept, index == first || (!whole && index == last)) << "block " << index;
      }
    }
}

}  // namespace
}  // namespace Core
