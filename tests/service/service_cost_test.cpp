// What a request may cost the service before it is worth it: a control image's size is read from
// its header before it is decoded, a form keeps only the fields the service reads, and requests
// that cost much memory while they are read are few at a time, per key and in all.

#include <atomic>
#include <thread>

#include "engine/io/image_codec.hpp"
#include "tests/service/raw_http_client.hpp"
#include "tests/service/service_fixture.hpp"

namespace service::testing {
namespace {

constexpr const char* kBoundary = "CostTestBoundary0123456789";

std::string TextPart(const std::string& name, const std::string& value) {
    return "--" + std::string(kBoundary) + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value +
           "\r\n";
}

std::string ImagePart(const std::vector<std::uint8_t>& png) {
    return "--" + std::string(kBoundary) +
           "\r\nContent-Disposition: form-data; name=\"control_image\"; filename=\"control_image.png\"\r\n"
           "Content-Type: image/png\r\n\r\n" + std::string(png.begin(), png.end()) + "\r\n";
}

std::string EndOfParts() { return "--" + std::string(kBoundary) + "--\r\n"; }

std::string MultipartType() { return "multipart/form-data; boundary=" + std::string(kBoundary); }

std::vector<std::uint8_t> GreyPng(int width, int height) {
    std::vector<std::uint8_t> grey(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 128);
    return engine::EncodePng(grey.data(), width, height, 1);
}

std::uint32_t Crc32(const std::uint8_t* data, std::size_t size) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A sound PNG whose header claims `width` x `height`: what a small file can announce.
std::vector<std::uint8_t> PngClaiming(std::uint32_t width, std::uint32_t height) {
    auto png = GreyPng(1, 1);
    // IHDR's data starts at byte 16 (8 signature, 4 length, 4 type); its CRC covers type and data.
    for (int i = 0; i < 4; ++i) {
        png[16 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(width >> (24 - 8 * i));
        png[20 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(height >> (24 - 8 * i));
    }
    const auto crc = Crc32(png.data() + 12, 17);
    for (int i = 0; i < 4; ++i) png[29 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
    return png;
}

using CostTest = ServiceTest;

TEST_F(CostTest, ControlImagesLargerThanThePanoramasArePaintedAreRefusedByTheirHeader) {
    // The fixture paints 128 x 64.
    struct Case {
        const char* name;
        std::vector<std::uint8_t> png;
        int status;
        const char* error;
    } cases[] = {
        {"as large as the panorama", GreyPng(128, 64), 200, ""},
        {"one row more", GreyPng(128, 65), 400, "\"control_image\" is 128 x 65 pixels; the service reads control "
                                                "images of at most 8192 pixels (128 x 64, the panoramas it paints)"},
        {"a few bytes claiming 16384 x 16384", PngClaiming(16384, 16384), 400, "is 16384 x 16384 pixels"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto body = TextPart("prompt", "grey sky") + ImagePart(c.png) + EndOfParts();
        auto result = Client().Post("/api/v1/skybox", Auth(), body, MultipartType().c_str());
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, c.status) << result->body;
        if (c.status != 200) {
            EXPECT_NE(Json(result)["error"].get<std::string>().find(c.error), std::string::npos) << result->body;
        }
    }
}

TEST_F(CostTest, FormsKeepOnlyTheFieldsTheServiceReads) {
    struct Case {
        const char* name;
        std::string body;
        std::string type;
        int status;
        const char* error;
    } cases[] = {
        {"a large field the service ignores", FormBody({{"prompt", "calm lake"}, {"padding", std::string(8 << 20, 'p')}}),
         "application/x-www-form-urlencoded", 200, ""},
        {"a large part the service ignores",
         TextPart("padding", std::string(8 << 20, 'p')) + TextPart("prompt", "calm lake") + EndOfParts(), MultipartType(),
         200, ""},
        {"a prompt past 1 MiB", FormBody({{"prompt", std::string((1 << 20) + 1, 'a')}}),
         "application/x-www-form-urlencoded", 413, "\"prompt\" is larger than 1 MiB."},
        {"a prompt part past 1 MiB", TextPart("prompt", std::string((1 << 20) + 1, 'a')) + EndOfParts(), MultipartType(),
         413, "\"prompt\" is larger than 1 MiB."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = Client().Post("/api/v1/skybox", Auth(), c.body, c.type.c_str());
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, c.status) << result->body;
        if (c.status == 200) {
            EXPECT_EQ(Json(result)["prompt"], "calm lake");
        } else {
            EXPECT_EQ(Json(result)["error"], c.error);
        }
    }
}

constexpr const char* kThirdKey = "test-key-three";

class HeavyRequestTest : public ServiceTest {
protected:
    ServiceOptions Options() override {
        auto options = ServiceTest::Options();
        options.apiKeys.push_back(kThirdKey);
        options.heavyRequestsPerKey = 1;
        options.heavyRequestsInAll = 2;
        return options;
    }
};

// A generation form in parts whose body arrives slowly: it holds its place while it is read.
class SlowUpload {
public:
    SlowUpload(int port, const std::string& key) : raw_(port) {
        body_ = TextPart("prompt", "slow upload") + TextPart("padding", std::string(2 << 20, 'p')) + EndOfParts();
        raw_.Send("POST /api/v1/skybox HTTP/1.1\r\nHost: x\r\nx-api-key: " + key + "\r\nContent-Type: " + MultipartType() +
                  "\r\nContent-Length: " + std::to_string(body_.size()) + "\r\n\r\n" + body_.substr(0, 1000));
        sent_ = 1000;
        trickle_ = std::thread([this] {
            // A byte every 20 ms stays well inside the read time-out.
            while (!finish_ && sent_ < body_.size() - 1 && !raw_.WaitReadable(0.02)) raw_.Send(body_.substr(sent_++, 1));
        });
    }
    // Whether the service has answered already (it refused the upload its place).
    bool Answered() { return raw_.WaitReadable(0); }
    // Sends the rest and returns the status of the reply.
    int Finish() {
        finish_ = true;
        trickle_.join();
        raw_.Send(body_.substr(sent_));
        const auto reply = raw_.ReadReply();
        return reply ? reply->status : -1;
    }
    ~SlowUpload() {
        finish_ = true;
        if (trickle_.joinable()) trickle_.join();
    }

private:
    RawHttpClient raw_;
    std::string body_;
    std::size_t sent_ = 0;
    std::atomic<bool> finish_{false};
    std::thread trickle_;
};

TEST_F(HeavyRequestTest, HeavyRequestsAreBoundedPerKeyAndInAll) {
    const auto heavy = TextPart("prompt", "a heavy form") + EndOfParts();
    auto post = [&](const std::string& key) {
        return Client().Post("/api/v1/skybox", Auth(key), heavy, MultipartType().c_str());
    };
    // A slow upload of `key` that holds its place, and the refusal of a probe of that key. The
    // place is taken once the service has read the upload's head; a probe still in hand then
    // takes it instead, and the upload is refused: then it is tried again.
    auto hold = [&](const std::string& key, std::optional<httplib::Result>& probe) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        auto upload = std::make_unique<SlowUpload>(service_->Port(), key);
        while (std::chrono::steady_clock::now() < until) {
            probe.emplace(post(key));
            if (upload->Answered()) {
                upload = std::make_unique<SlowUpload>(service_->Port(), key);
            } else if (!*probe || (*probe)->status == 503) {
                break;
            }
        }
        return upload;
    };

    std::optional<httplib::Result> perKey;
    auto first = hold(kKey, perKey);
    ASSERT_TRUE(perKey && *perKey);
    EXPECT_EQ((*perKey)->status, 503);
    EXPECT_EQ((*perKey)->get_header_value("Retry-After"), "2");
    EXPECT_EQ(Json(*perKey)["error"],
              "The service is busy with large requests (at most 1 at a time per key, 2 in all); try again in 2 s.");
    EXPECT_EQ(post(kOtherKey)->status, 200) << "another key has its own place";

    std::optional<httplib::Result> second503;
    auto second = hold(kOtherKey, second503);
    ASSERT_TRUE(second503 && *second503);
    EXPECT_EQ((*second503)->status, 503);
    EXPECT_EQ(post(kThirdKey)->status, 503) << "the service holds its bound in all";
    EXPECT_EQ(PostForm({{"prompt", "a light form"}}, kThirdKey)->status, 200) << "a small form is not heavy";

    EXPECT_EQ(first->Finish(), 200);
    EXPECT_EQ(second->Finish(), 200);
    EXPECT_EQ(post(kThirdKey)->status, 200);
}

}  // namespace
}  // namespace service::testing
