/*
 * Sends requests to a scripted server and to file addresses and checks what the memory, file and
 * texture handlers make of the body. SetUp encodes one small picture as PNG and JPEG and registers
 * the routes before the server starts. A test then builds a request, mostly through FileRequest or
 * TextureRequest, passes it to Run, and reads Result, Error and the handler once the request is
 * done. The request owns its handler, so the handler is looked at while the request is still
 * alive. The abort test drives the loop itself, because it has to act in the middle of a transfer.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "engine/io/image_codec.hpp"
#include "engine/net/download_handler_buffer.hpp"
#include "engine/net/download_handler_file.hpp"
#include "engine/net/download_handler_texture.hpp"
#include "engine/net/net_error.hpp"
#include "engine/net/web_request.hpp"
#include "net_fixture.hpp"
#include "tests/support/temp_folder.hpp"

using namespace engine;
namespace fs = std::filesystem;

namespace {
// The `i / 251` term keeps the bytes from repeating every 256: without it byte 256 would be 0 like
// byte 0, with it it is (7936 + 1) & 0xFF = 1. A block that is lost, doubled or out of order
// therefore changes the comparison.
std::string Pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 31 + i / 251) & 0xFF);
    return bytes;
}

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened reads as an empty
// string, so a test that cares about the difference checks fs::exists.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// 3 x 2 RGBA picture whose rows differ: top row red, bottom row blue.
std::vector<std::uint8_t> TwoRowPixels() {
    // Each row is 3 pixels of 4 bytes, so bytes 0 to 11 are the top row and 12 to 23 the bottom
    // one; the row-order test splits the data there.
    return {255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255,
            0, 0, 255, 128, 0, 0, 255, 128, 0, 0, 255, 128};
}

class DownloadTest : public NetTest {
protected:
    void SetUp() override {
        NetTest::SetUp();
        temp.emplace("net test");  // a space in the path, as in a user's folder names
        folder = temp->Path();
        // Both encodings must be filled before server.Start(): the /png and /jpeg routes read them
        // through `this` whenever a request comes in.
        auto pixels = TwoRowPixels();
        png = EncodePng(pixels.data(), 3, 2, 4);
        jpeg = EncodeJpeg(pixels.data(), 3, 2, 4);
        auto& s = server.server;
        s.Get("/bytes", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(Pattern(300000), "application/octet-stream");
        });
        s.Get("/png", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(png.begin(), png.end()), "image/png");
        });
        s.Get("/jpeg", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(jpeg.begin(), jpeg.end()), "image/jpeg");
        });
        s.Get("/garbage", [](const httplib::Request&, httplib::Response& res) {
            // The body opens with the real PNG signature and is announced as image/png, so neither
            // the type nor the first bytes give it away; only decoding can fail.
            res.set_content("\x89PNG\r\n\x1a\nthis is not a picture", "image/png");
        });
        s.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("no such picture", "text/plain");
        });
        server.AddSlowStream("/slow");
        server.Start();
    }
    void TearDown() override {
        // The reverse of SetUp: the base is torn down while the folder object still exists, and
        // the folder goes last.
        NetTest::TearDown();
        temp.reset();
    }

    // Builds the request by hand because the file handler has to be in place before sending. The
    // request takes ownership of the handler.
    std::unique_ptr<WebRequest> FileRequest(const std::string& url, const fs::path& path,
                                            bool removeOnAbort = true) {
        auto request = std::make_unique<WebRequest>(url, "GET");
        request->SetDownloadHandler(std::make_unique<DownloadHandlerFile>(path, removeOnAbort));
        return request;
    }
    std::unique_ptr<WebRequest> TextureRequest(const std::string& url, bool bottomRowFirst = true) {
        auto request = std::make_unique<WebRequest>(url, "GET");
        request->SetDownloadHandler(std::make_unique<DownloadHandlerTexture>(bottomRowFirst));
        request->SetLocalFileAllowed(true);
        return request;
    }
    // The cast is unchecked, so this is only valid for a request whose handler is a
    // DownloadHandlerTexture, as TextureRequest makes it. The reference points into the request.
    static DownloadHandlerTexture& Texture(WebRequest& request) {
        return *static_cast<DownloadHandlerTexture*>(request.GetDownloadHandler());
    }

    TestServer server;
    // Optional so that SetUp can create the folder after the base is ready and TearDown can
    // destroy it at a chosen moment.
    std::optional<support::TempFolder> temp;
    fs::path folder;
    std::vector<std::uint8_t> png, jpeg;
};

// The body goes to disk only: the byte count still reaches 300000, while Data() stays empty
// because this handler keeps no copy in memory.
TEST_F(DownloadTest, FileHandlerWritesTheBodyToItsPath) {
    auto path = folder / "pano.bin";
    auto request = FileRequest(server.Url("/bytes"), path);
    Run(*request);
    ASSERT_EQ(request->Result(), WebRequestResult::Success) << request->Error();
    EXPECT_EQ(ReadFile(path), Pattern(300000));
    EXPECT_EQ(request->DownloadedBytes(), 300000u);
    EXPECT_TRUE(request->GetDownloadHandler()->Data().empty());
}

TEST_F(DownloadTest, AbortRemovesThePartialFileUnlessAskedToKeepIt) {
    for (bool remove : {true, false}) {
        auto path = folder / (remove ? "removed.part" : "kept.part");
        auto request = FileRequest(server.Url("/slow"), path, remove);
        auto task = request->SendWebRequest();
        // Waiting for the first bytes makes sure there is a partial file to remove or keep. An
        // abort before that would let the removing case pass without testing anything.
        ASSERT_TRUE(MainThread::RunUntil([&] { return request->DownloadedBytes() > 0; }));
        ASSERT_TRUE(fs::exists(path));
        request->Abort();
        // Abort alone does not end the check: the loop has to run until the task completes before
        // the result and the file's fate are settled.
        ASSERT_TRUE(MainThread::RunUntil([&] { return task.IsCompleted(); }));
        EXPECT_EQ(request->Result(), WebRequestResult::ConnectionError);
        EXPECT_EQ(fs::exists(path), !remove);
    }
}

TEST_F(DownloadTest, ABodyCutShortRemovesThePartialFile) {
    // The server promises 5000 bytes and sends 1000. Nobody calls Abort here, so this shows that
    // the removal flag also covers a transfer that fails by itself.
    RawServer raw("HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n" + std::string(1000, 'x'));
    auto path = folder / "cut.bin";
    auto request = FileRequest(raw.Url("/"), path);
    Run(*request);
    EXPECT_EQ(request->Result(), WebRequestResult::ConnectionError);
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(DownloadTest, AFailureBeforeTheBodyLeavesAnExistingFileAlone) {
    auto path = folder / "existing.bin";
    std::ofstream(path) << "keep me";
    // Nothing listens on the free port, so the request fails before any body arrives. A handler
    // that opened its file for writing up front would already have emptied it.
    auto request = FileRequest("http://127.0.0.1:" + std::to_string(FreeLoopbackPort()) + "/", path);
    Run(*request);
    EXPECT_EQ(request->Result(), WebRequestResult::ConnectionError);
    EXPECT_EQ(ReadFile(path), "keep me");
}

TEST_F(DownloadTest, AnUnwritablePathIsADataProcessingError) {
    // The parent folder does not exist. The server answers normally and the failure comes from the
    // handler, which is why it counts as a data processing error and not a connection error.
    auto request = FileRequest(server.Url("/bytes"), folder / "no such folder" / "x.bin");
    Run(*request);
    EXPECT_EQ(request->Result(), WebRequestResult::DataProcessingError);
    EXPECT_NE(request->Error().find("Cannot create file"), std::string::npos) << request->Error();
}

TEST_F(DownloadTest, FileAddressesReadLocalFilesWhateverTheirNames) {
    for (const char* name : {"plain.txt", "with space.jpg", "per%20cent.jpg", "hash#and?query.png",
                             "caf\xC3\xA9.bin"}) {
        auto path = folder / name;
        std::ofstream(path, std::ios::binary) << "content of " << name;
        auto request = WebRequest::Get("file://" + path.string());
        request->SetLocalFileAllowed(true);
        Run(*request);
        EXPECT_EQ(request->Result(), WebRequestResult::Success) << name << ": " << request->Error();
        auto* buffer = static_cast<DownloadHandlerBuffer*>(request->GetDownloadHandler());
        EXPECT_EQ(buffer->Text(), std::string("content of ") + name);
    }
}

TEST_F(DownloadTest, AMissingLocalFileIsAConnectionError) {
    auto request = WebRequest::Get("file://" + (folder / "absent.jpg").string());
    request->SetLocalFileAllowed(true);
    Run(*request);
    EXPECT_EQ(request->Result(), WebRequestResult::ConnectionError);
    EXPECT_FALSE(request->Error().empty());
}

TEST_F(DownloadTest, TextureHandlerDecodesPngBottomRowFirstByDefault) {
    for (bool bottomRowFirst : {true, false}) {
        auto request = TextureRequest(server.Url("/png"), bottomRowFirst);
        Run(*request);
        ASSERT_EQ(request->Result(), WebRequestResult::Success) << request->Error();
        auto& texture = Texture(*request);
        ASSERT_TRUE(texture.HasImage());
        // Taking the image empties the handler's picture but not its raw bytes: HasImage() turns
        // false, while Data() below still equals the PNG as it was served.
        auto image = texture.TakeImage();
        EXPECT_FALSE(texture.HasImage());
        EXPECT_EQ(image.width, 3);
        EXPECT_EQ(image.height, 2);
        ASSERT_EQ(image.channels, 4);
        auto source = TwoRowPixels();
        std::vector<std::uint8_t> top(source.begin(), source.begin() + 12);
        std::vector<std::uint8_t> bottom(source.begin() + 12, source.end());
        // PNG is lossless, so the first 12 bytes can be compared exactly: the blue row when the
        // bottom comes first, the red one otherwise.
        std::vector<std::uint8_t> firstRow(image.pixels.begin(), image.pixels.begin() + 12);
        EXPECT_EQ(firstRow, bottomRowFirst ? bottom : top);
        EXPECT_EQ(std::vector<std::uint8_t>(texture.Data().begin(), texture.Data().end()), png);
    }
}

TEST_F(DownloadTest, TextureHandlerDecodesJpegFromTheNetworkAndFromAFile) {
    auto path = folder / "cached pano.jpg";
    // The temporary stream is closed at the end of this statement, so the whole file is on disk
    // before the request reads it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(jpeg.data()),
                                                static_cast<std::streamsize>(jpeg.size()));
    for (std::string url : {server.Url("/jpeg"), "file://" + path.string()}) {
        auto request = TextureRequest(url);
        Run(*request);
        ASSERT_EQ(request->Result(), WebRequestResult::Success) << url << ": " << request->Error();
        EXPECT_EQ(Texture(*request).Image().width, 3) << url;
        // JPEG has no alpha, so the four-channel source comes back with three. It is also lossy,
        // which is why only the size and channel count are compared.
        EXPECT_EQ(Texture(*request).Image().channels, 3) << url;
    }
}

TEST_F(DownloadTest, TextureHandlerFailsOnBytesThatAreNoPicture) {
    auto request = TextureRequest(server.Url("/garbage"));
    Run(*request);
    EXPECT_EQ(request->Result(), WebRequestResult::DataProcessingError);
    EXPECT_FALSE(request->Error().empty());
    EXPECT_FALSE(Texture(*request).HasImage());
}

TEST_F(DownloadTest, AnErrorPageIsAProtocolErrorNotAPicture) {
    auto request = TextureRequest(server.Url("/missing"));
    Run(*request);
    // The status decides before the bytes do: the 404 is reported as such and no decoding error
    // hides it. The body stays in Data(), so a caller can still read the server's message.
    EXPECT_EQ(request->Result(), WebRequestResult::ProtocolError);
    EXPECT_EQ(request->ResponseCode(), 404);
    EXPECT_FALSE(Texture(*request).HasImage());
    auto data = Texture(*request).Data();
    EXPECT_EQ(std::string(data.begin(), data.end()), "no such picture");
}

TEST_F(DownloadTest, ACappedHandlerStopsALongerBodyAsItArrives) {
    struct Case {
        const char* name;
        std::string path;
        // A factory, since a handler is handed over to its request as a unique_ptr and the rows
        // are only read through a const reference.
        std::function<std::unique_ptr<DownloadHandler>()> handler;
        std::string error;  // empty: the body fits and arrives whole
    } cases[] = {
        {"announced length over the cap", "/bytes", [] { return std::make_unique<DownloadHandlerBuffer>(64 * 1024); },
         "The response is larger than 64 KiB; the download was stopped."},
        {"endless stream without a length", "/slow", [] { return std::make_unique<DownloadHandlerBuffer>(4096); },
         "The response is larger than 4 KiB; the download was stopped."},
        {"body exactly at the cap", "/bytes", [] { return std::make_unique<DownloadHandlerBuffer>(300000); }, ""},
        {"picture over the byte cap", "/png",
         [] {
             auto texture = std::make_unique<DownloadHandlerTexture>();
             // The 20 applies to the encoded bytes as they arrive. A PNG's signature and header
             // chunk alone take 33 bytes, so this picture cannot fit.
             texture->SetLimits(20, 0);
             return texture;
         },
         "The response is larger than 20 bytes; the download was stopped."},
        {"picture wider than the side cap", "/png",
         [] {
             auto texture = std::make_unique<DownloadHandlerTexture>();
             // 1 MiB lets the small file through, so only the side limit can object: the width of
             // 3 is over 2, while the height of 2 is not.
             texture->SetLimits(1 << 20, 2);
             return texture;
         },
         "The picture is 3x2 pixels, larger than 2 a side."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WebRequest request(server.Url(c.path), "GET");
        request.SetDownloadHandler(c.handler());
        Run(request);
        if (c.error.empty()) {
            EXPECT_EQ(request.Result(), WebRequestResult::Success) << request.Error();
            // The one row without an error has a cap equal to its body, 300000 bytes, so the cap
            // is inclusive. The size is fixed here, and another fitting row would need a body of
            // the same length.
            EXPECT_EQ(request.GetDownloadHandler()->Data().size(), 300000u);
        } else {
            EXPECT_EQ(request.Result(), WebRequestResult::DataProcessingError);
            EXPECT_EQ(request.Error(), c.error);
            EXPECT_LE(request.GetDownloadHandler()->Data().size(), 64u * 1024u);  // never held more
        }
    }
}

TEST_F(DownloadTest, TextureHandlerRejectsUnknownChannelCounts) {
    // The channel count is checked in the constructor, so a bad one fails before any request is
    // made.
    EXPECT_THROW(DownloadHandlerTexture(true, 2), NetError);
    EXPECT_NO_THROW(DownloadHandlerTexture(true, 1));
}
}  // namespace
