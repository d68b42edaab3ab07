// Uploads and downloads against a loopback server of the test's own: the
// multipart form, the answer, the temporary file beside the destination,
// redirects under the address rule, stops from the progress function and
// the libcurl codes of the failures.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <curl/curl.h>

#include <chrono>
#include <fstream>
#include <iterator>

#include "LoopbackServer.h"
#include "OnlineEnvironment.h"
#include "curl-lib/Loader.h"

namespace {

using orlo_test::LoopbackServer;
using orlo_test::OnlineEnvironment;
namespace fs = std::filesystem;

// The variable exists so that the registration runs during static initialisation, before the tests
// start. googletest takes ownership of the environment and deletes it.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new OnlineEnvironment("curl-lib-loader"));

// A missing file reads as "", so comparing with "earlier" also fails when the destination has
// vanished.
std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The temporary stream closes at the end of the statement, so the text is in the file before the
// caller goes on.
void Write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Files in the folder besides the ones named.
std::vector<std::string> Others(const fs::path& folder, const std::vector<std::string>& known) {
  std::vector<std::string> out;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    // The directory order is unspecified; that does not matter while callers compare the list with
    // an empty one.
    if (std::find(known.begin(), known.end(), name) == known.end()) out.push_back(name);
  }
  return out;
}

// Returns CURLE_OK when nothing is thrown. Only Curl::Exception is caught, so any other exception
// fails the test, and each failure must carry a text.
int CodeOf(const std::function<void()>& transfer) {
  try {
    transfer();
  } catch (const Curl::Exception& e) {
    EXPECT_FALSE(e.Message().empty());
    return e.Code();
  }
  return CURLE_OK;
}

class Loader : public ::testing::Test {
 protected:
  // A fatal failure here makes googletest skip the test body. The folder bears the test's name,
  // which keeps the files of different tests apart.
  void SetUp() override {
    ASSERT_TRUE(server_.Started());
    folder_ = OnlineEnvironment::Folder() / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(folder_);
  }
  // Builds a new downloader per call, so no option or address carries over between cases. The last
  // part of the path selects how the server behaves.
  std::shared_ptr<Curl::IDownloader> DownloaderOf(const std::string& kind) {
    auto downloader = Curl::CreateDownloader();
    downloader->SetProxy("", "", Curl::GetProxyList(L"http://127.0.0.1/"));
    downloader->Url(server_.Url("/download/" + kind));
    return downloader;
  }
  std::string Served() {
    // The body the server serves, fetched once to compare against.
    const fs::path path = folder_ / "reference.pdf";
    DownloaderOf("file")->Download(path.string(), nullptr);
    return Read(path);
  }

  LoopbackServer server_{OnlineEnvironment::Folder(), "loader"};
  fs::path folder_;
};

TEST_F(Loader, DownloadReplacesTheDestinationWhenWhole) {
  const fs::path target = folder_ / "out.pdf";
  Write(target, "earlier");
  std::vector<std::pair<double, double>> calls;
  const auto result = DownloaderOf("file")->Download(target.string(), [&](double total, double done) {
    calls.emplace_back(total, done);
    return Curl::progress_t::go_on;
  });
  EXPECT_FALSE(result.stopped);
  const std::string body = Read(target);
  EXPECT_EQ(body.rfind("%PDF-1.4\n", 0), 0u);
  // 9 bytes of header line, 256 * 40 of content and 7 at the end: 10256 bytes.
  EXPECT_EQ(body.size(), 9u + 256 * 40 + 7);
  ASSERT_FALSE(calls.empty());
  // The last progress call has to report completion, with total and done both equal to the size of
  // the file.
  EXPECT_EQ(calls.back().first, static_cast<double>(body.size()));
  EXPECT_EQ(calls.back().second, static_cast<double>(body.size()));
  EXPECT_EQ(Others(folder_, {"out.pdf"}), std::vector<std::string>{});
  struct stat info{};
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  // The rename puts a new file in place, so this is the mode the downloader gave it, not that of
  // the file Write made. The mask strips the file type bits.
  EXPECT_EQ(info.st_mode & 0777, 0644u);

  // A redirect to an allowed address is followed, up to five in a row.
  for (const char* kind : {"redirect", "chain-5"}) {
    const fs::path moved = folder_ / "moved.pdf";
    // Without this, the second round could pass on the file left by the first.
    fs::remove(moved);
    DownloaderOf(kind)->Download(moved.string(), nullptr);
    EXPECT_EQ(Read(moved), body) << kind;
  }
}

TEST_F(Loader, FailedDownloadsLeaveTheEarlierFile) {
  const fs::path target = folder_ / "out.pdf";
  // "redirect-file" expects the address rule to hold for a redirect's target too, and "chain-6" is
  // one step beyond kMaxRedirects.
  const struct {
    const char* kind;
    int code;
  } cases[] = {{"missing", CURLE_HTTP_RETURNED_ERROR},
               {"truncated", CURLE_PARTIAL_FILE},
               {"redirect-file", CURLE_UNSUPPORTED_PROTOCOL},
               {"redirect-loop", CURLE_TOO_MANY_REDIRECTS},
               {"chain-6", CURLE_TOO_MANY_REDIRECTS}};
  for (const auto& c : cases) {
    // Written again each round, so that every case starts from the same content.
    Write(target, "earlier");
    EXPECT_EQ(CodeOf([&] { DownloaderOf(c.kind)->Download(target.string(), nullptr); }), c.code) << c.kind;
    EXPECT_EQ(Read(target), "earlier") << c.kind;
    EXPECT_EQ(Others(folder_, {"out.pdf"}), std::vector<std::string>{}) << c.kind;
  }
  // Addresses outside the rule are refused before anything is sent.
  const size_t before = server_.Requests().size();
  // Two addresses fail by their scheme, ftp even with a loopback host; the third fails because
  // plain http is limited to loopback.
  for (const char* url : {"file:///etc/passwd", "ftp://127.0.0.1/x", "http://example.invalid/x"}) {
    auto downloader = Curl::CreateDownloader();
    downloader->Url(url);
    EXPECT_EQ(CodeOf([&] { downloader->Download(target.string(), nullptr); }), CURLE_UNSUPPORTED_PROTOCOL) << url;
  }
  EXPECT_EQ(server_.Requests().size(), before);
  EXPECT_EQ(Read(target), "earlier");
}

TEST_F(Loader, StopsAndStalls) {
  const fs::path target = folder_ / "out.pdf";
  Write(target, "earlier");
  // Without a length the total stays 0; the progress function can still stop.
  int calls = 0;
  // Starts at -1, so that the later comparison with 0 also proves that the progress function was
  // called.
  double lastTotal = -1;
  const auto stopped = DownloaderOf("endless")->Download(target.string(), [&](double total, double done) {
    lastTotal = total;
    // Stops at the fourth call at the earliest, and only once bytes have arrived, so the transfer
    // is cut while data is flowing.
    return ++calls > 3 && done > 0 ? Curl::progress_t::stop : Curl::progress_t::go_on;
  });
  // A stopped download returns normally with this flag set, whereas a stopped upload throws.
  EXPECT_TRUE(stopped.stopped);
  EXPECT_EQ(lastTotal, 0.0);
  EXPECT_EQ(Read(target), "earlier");
  EXPECT_EQ(Others(folder_, {"out.pdf"}), std::vector<std::string>{});

  auto stalled = DownloaderOf("stall");
  // One second instead of the default 60 keeps the test short; the stall is reported with the
  // time-out code.
  stalled->SetStallSeconds(1);
  EXPECT_EQ(CodeOf([&] { stalled->Download(target.string(), nullptr); }), CURLE_OPERATION_TIMEDOUT);
  EXPECT_EQ(Read(target), "earlier");

  const int closedPort = orlo_test::ClosedLoopbackPort();
  auto closed = Curl::CreateDownloader();
  closed->Url("http://127.0.0.1:" + std::to_string(closedPort) + "/x");
  EXPECT_EQ(CodeOf([&] { closed->Download(target.string(), nullptr); }), CURLE_COULDNT_CONNECT);
}

TEST_F(Loader, UploadSendsTheFormAndReturnsTheAnswer) {
  const fs::path source = folder_ / "letter.docx";
  std::string content(300000, 'd');
  // An upload that handled the content as a C string would end after 7 bytes, which the size check
  // on the form would reveal.
  content[7] = '\0';
  Write(source, content);
  auto uploader = Curl::CreateUploader();
  // 7 is 1 + 2 + 4, the three bits of kUploaderDefault; kDebug (8) is off.
  EXPECT_EQ(uploader->GetState(), 7u);
  uploader->Url(server_.Url("/upload/ok"));
  double total = 0;
  const std::string answer = uploader->Upload(source.string(), [&](double t, double) {
    // Keeps the largest total seen, as calls made before the size is known pass 0.
    total = std::max(total, t);
    return Curl::progress_t::go_on;
  });
  EXPECT_NE(answer.find("<FileGuid>guid-1</FileGuid>"), std::string::npos);
  // The total covers the whole multipart form, with its boundaries and the submit field, so it
  // exceeds the file's size.
  EXPECT_GT(total, static_cast<double>(content.size()));
  const auto uploads = server_.Requests();
  ASSERT_FALSE(uploads.empty());
  const auto& form = uploads.back()["upload"];
  EXPECT_EQ(form["sendfile"]["filename"], "letter.docx");
  EXPECT_EQ(form["sendfile"]["size"], content.size());
  EXPECT_EQ(form["submit"]["text"], "send");
  // Checks only that the digest has the 64 hex digits of a SHA-256, not its value.
  EXPECT_EQ(form["sendfile"]["sha256"].get<std::string>().size(), 64u);

  const struct {
    const char* kind;
    int code;
  } cases[] = {{"missing", CURLE_HTTP_RETURNED_ERROR}, {"big", CURLE_WRITE_ERROR}};
  for (const auto& c : cases) {
    // The same uploader goes through all the cases, so it must stay usable after a failed
    // transfer.
    uploader->Url(server_.Url(std::string("/upload/") + c.kind));
    EXPECT_EQ(CodeOf([&] { uploader->Upload(source.string(), nullptr); }), c.code) << c.kind;
  }
  uploader->Url(server_.Url("/upload/close"));
  // Any failure will do: which code libcurl gives depends on whether the break shows while sending
  // or receiving.
  EXPECT_NE(CodeOf([&] { uploader->Upload(source.string(), nullptr); }), CURLE_OK);

  // Only a regular file is sent.
  uploader->Url(server_.Url("/upload/ok"));
  const fs::path fifo = folder_ / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A plain open of a pipe for reading blocks until a writer appears, so an uploader that did this
  // would hang here. A pipe, a folder and a missing file must all give the same code.
  for (const fs::path& path : {fifo, folder_, folder_ / "absent.docx"})
    EXPECT_EQ(CodeOf([&] { uploader->Upload(path.string(), nullptr); }), CURLE_READ_ERROR) << path;

  // A stop from the progress function ends the upload.
  EXPECT_EQ(CodeOf([&] {
              uploader->Upload(source.string(), [](double, double) { return Curl::progress_t::stop; });
            }),
            CURLE_ABORTED_BY_CALLBACK);
}

TEST_F(Loader, SourceChangedMidUpload) {
  const fs::path source = folder_ / "letter.docx";
  constexpr size_t kSize = size_t{4} << 20;
  auto uploader = Curl::CreateUploader();
  uploader->Url(server_.Url("/upload/ok"));
  // Longer than the 4 seconds allowed below, so an upload that ended only through the stall limit
  // would fail the time check.
  uploader->SetStallSeconds(5);
  const struct {
    bool remove;  // otherwise cut short
    int code;
  } cases[] = {{true, CURLE_OK}, {false, CURLE_READ_ERROR}};
  for (const auto& c : cases) {
    Write(source, std::string(kSize, 'd'));
    bool changed = false;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(CodeOf([&] {
                uploader->Upload(source.string(), [&](double, double done) {
                  // Changes the file once, after the first bytes have gone out, when the upload
                  // has already opened it.
                  if (!changed && done > 0) {
                    changed = true;
                    // On POSIX systems a removed file stays readable through an open descriptor,
                    // hence CURLE_OK. After the cut to 1000 bytes the reader meets the end far
                    // short of 4194304, hence CURLE_READ_ERROR.
                    if (c.remove) fs::remove(source);
                    else fs::resize_file(source, 1000);
                  }
                  return Curl::progress_t::go_on;
                });
              }),
              c.code)
        << c.remove;
    // Guards against an empty pass: the removal case would also return CURLE_OK if the file had
    // never been touched.
    EXPECT_TRUE(changed);
    // A file cut short ends the upload at once, not when the server gives up.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4)) << c.remove;
  }
  // The removed file was open already: all of it went.
  const auto requests = server_.Requests();
  ASSERT_FALSE(requests.empty());
  // The first request is the one from the removal case, which ran first.
  EXPECT_EQ(requests.front()["upload"]["sendfile"]["size"], kSize);
}

// The variables apply to the whole process, so they are unset again before the last check. The
// test relies on http_proxy and all_proxy not being set from outside.
TEST(ProxyList, FromTheEnvironment) {
  ::setenv("https_proxy", "http://proxy.invalid:3128", 1);
  ::setenv("no_proxy", "localhost,.internal.invalid", 1);
  EXPECT_EQ(*Curl::GetProxyList(L"https://convert.example.invalid/x"),
            Curl::ProxyList{"http://proxy.invalid:3128"});
  // The entry with a leading dot covers every host below that domain.
  EXPECT_TRUE(Curl::GetProxyList(L"https://a.internal.invalid/x")->empty());
  // The address goes to UTF-8, so that a host outside ASCII is matched whole.
  EXPECT_TRUE(Curl::GetProxyList(L"https://b\u00fccher.internal.invalid/x")->empty());
  // The same kind of host outside no_proxy still gets the proxy, so the empty list before came
  // from the match and not from an address that failed to parse.
  EXPECT_EQ(Curl::GetProxyList(L"https://b\u00fccher.example.invalid/x")->size(), 1u);
  EXPECT_TRUE(Curl::GetProxyList(L"https://localhost/x")->empty());
  // https_proxy does not apply to an http address.
  EXPECT_TRUE(Curl::GetProxyList(L"http://plain.example.invalid/x")->empty());
  ::unsetenv("https_proxy");
  ::unsetenv("no_proxy");
  EXPECT_TRUE(Curl::GetProxyList(L"https://convert.example.invalid/x")->empty());
}

}  // namespace
