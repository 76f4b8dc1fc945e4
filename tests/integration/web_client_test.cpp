// The HTTP client against vantrel-camsim's web server, and a scripted one,
// over real TCP on loopback, each test on 127.0.0.x addresses of its own.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <nlohmann/json.hpp>
#include <string>

#include "loopback_camsim.h"
#include "web_client.h"
#include "mdns.h"
#include "scripted_http.h"
#include "test_lan.h"
#include "trace_capture.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

json WebCamera(const std::string& ip, const std::string& fault, const std::string& auth = "basic") {
    return {{"name", "Web" + ip.substr(ip.rfind('.') + 1)},
            {"hwAddr", "02:e5:a1:00:0a:01"},
            {"ip", ip},
            {"httpPort", 8080},
            {"drovik", false},
            {"http", true},
            {"httpAuth", auth},
            {"httpFault", fault},
            {"oids", {{"2.17", "CET"}}},
            {"httpLists", {{"2.17", "'CET','UTC'"}}}};
}

class WebClientLoopback : public LoopbackCamsim {
protected:
    struct Fetch {
        int result;
        int status;
        int openStatus;
        bool hasBody;
        std::string body;
        Clock::duration took;
    };
    static Fetch Get(const std::string& url) {
        CWebClient client;
        std::unique_ptr<char[]> body;
        const auto start = Clock::now();
        const int result = client.ReadURL(url.c_str(), body);
        return {result,          client.statusCode,      client.openStatus,
                body != nullptr, body ? body.get() : "", Clock::now() - start};
    }
};

TEST_F(WebClientLoopback, BodiesInEveryFramingAndBothAuthSchemes) {
    Start(json::array({WebCamera("127.0.0.61", "none"), WebCamera("127.0.0.62", "empty"),
                       WebCamera("127.0.0.63", "chunked"), WebCamera("127.0.0.64", "noLength"),
                       WebCamera("127.0.0.65", "noBody"), WebCamera("127.0.0.66", "shortBody"),
                       WebCamera("127.0.0.67", "status204"), WebCamera("127.0.0.68", "none", "digest"),
                       WebCamera("127.0.0.69", "unauthorized")}));
    // A user's proxy setting must not capture camera traffic.
    setenv("http_proxy", "http://127.0.0.1:9", 1);
    setenv("HTTP_PROXY", "http://127.0.0.1:9", 1);

    Fetch f = Get("http://127.0.0.61:8080/get.oid?2.17");
    EXPECT_EQ(f.result, 0);
    EXPECT_EQ(f.status, 200);
    EXPECT_EQ(f.body, "<xmp>CET</xmp>");
    f = Get("http://127.0.0.62:8080/get.oid?2.17");  // Content-Length 0: an empty text
    EXPECT_EQ(f.result, 0);
    EXPECT_TRUE(f.hasBody);
    EXPECT_EQ(f.body, "");
    // Chunked and close-delimited bodies are read too.
    EXPECT_EQ(Get("http://127.0.0.63:8080/get.oid?2.17").body, "<xmp>CET</xmp>");
    EXPECT_EQ(Get("http://127.0.0.64:8080/get.oid?2.17").body, "<xmp>CET</xmp>");
    f = Get("http://127.0.0.65:8080/get.oid?2.17");  // no length and no bytes: no body
    EXPECT_EQ(f.result, 0);
    EXPECT_EQ(f.status, 200);
    EXPECT_FALSE(f.hasBody);
    f = Get("http://127.0.0.66:8080/get.oid?2.17");  // cut short: not whole, the bytes that came
    EXPECT_EQ(f.result, -4);
    EXPECT_EQ(f.status, 200);
    EXPECT_EQ(f.body, "<xmp>CET</xmp>");
    f = Get("http://127.0.0.67:8080/get.oid?2.17");
    EXPECT_EQ(f.result, 0);
    EXPECT_EQ(f.status, 204);

    // The URL's credentials, Basic or Digest.
    for (const char* host : {"127.0.0.61", "127.0.0.68"}) {
        f = Get(std::string("http://root:qivnep@") + host + ":8080/DPARSE_$O(2.17,L).cmd");
        EXPECT_EQ(f.result, 0) << host;
        EXPECT_EQ(f.status, 200) << host;
        EXPECT_EQ(f.body, "'CET','UTC'") << host;
        f = Get(std::string("http://root:wrong@") + host + ":8080/DPARSE_$O(2.17,L).cmd");
        EXPECT_EQ(f.result, -1) << host;
        EXPECT_EQ(f.openStatus, 401) << host;
        EXPECT_FALSE(f.hasBody) << host;
    }
    f = Get("http://127.0.0.69:8080/get.oid?2.17");
    EXPECT_EQ(f.result, -1);
    EXPECT_EQ(f.openStatus, 401);
    unsetenv("http_proxy");
    unsetenv("HTTP_PROXY");
}

TEST_F(WebClientLoopback, TimeLimitsAndFailuresToConnect) {
    std::string huge(CWebClient::kMaxBody, 'x');
    json big = WebCamera("127.0.0.73", "none");
    big["httpLists"]["2.17"] = huge + "y";
    Start(json::array({WebCamera("127.0.0.71", "slowHeaders"), WebCamera("127.0.0.72", "trickle"), big}));
    TraceCapture trace;

    // Headers only after 6 s: the open gives up at 5 s.
    Fetch f = Get("http://127.0.0.71:8080/get.oid?2.17");
    EXPECT_EQ(f.result, -1);
    EXPECT_GE(f.took, 5000ms);
    EXPECT_TRUE(trace.Contains("OpenStream: connect timeout on http://127.0.0.71:8080/get.oid?2.17"));
    std::printf("headers after 6 s: returned after %lld ms\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(f.took).count()));
    // Meanwhile a camera takes an assignment and restarts right after its
    // reply's headers (200, no length): the body limit ends the wait, and
    // the assignment is reported done.
    ScriptedHttp restarting("127.0.0.178", 8080, "HTTP/1.1 200 OK\r\n\r\n", ScriptedHttp::End::Stall);
    ASSERT_TRUE(restarting.Ready());
    auto assigned = std::async(std::launch::async, [] {
        CMdns mdns;
        CameraRecord record{};
        std::snprintf(record.ipAddrText, sizeof record.ipAddrText, "127.0.0.178");
        std::snprintf(record.webAddr, sizeof record.webAddr, "127.0.0.178:8080");
        const auto start = Clock::now();
        const int result = mdns.Assign(record, "10.77.0.40", "255.255.255.0", "10.77.0.1", 1, 0);
        return std::make_pair(result, Clock::now() - start);
    });
    // A body trickling over 12 s: -4, 10 s after the headers.
    f = Get("http://127.0.0.72:8080/get.oid?2.17");
    EXPECT_EQ(f.result, -4);
    EXPECT_GE(f.took, 10000ms);
    std::printf("body over 12 s: returned after %lld ms\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(f.took).count()));
    const auto [assignResult, assignTook] = assigned.get();
    EXPECT_EQ(assignResult, 0);
    EXPECT_GE(assignTook, 10000ms);
    EXPECT_LT(assignTook, 25s);
    EXPECT_TRUE(trace.Contains("Assign: reply cut after status 200: taken as assigned"));
    EXPECT_TRUE(
        restarting.Received("GET /set.oid?OidTB3.6.2=10.77.0.1&OidTB3.6.1=255.255.255.0&OidTB3.6.10=10.77.0.40"
                            "&OidTB4.2=enabled&OidTR3.6.22=1 HTTP/1.1"));
    std::printf("assignment reply stalled after its headers: Success after %lld ms\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(assignTook).count()));
    // Past 1 MiB the body is dropped.
    f = Get("http://root:qivnep@127.0.0.73:8080/DPARSE_$O(2.17,L).cmd");
    EXPECT_EQ(f.result, CWebClient::kBodyTooLarge);
    EXPECT_FALSE(f.hasBody);

    // A host that takes the connection and never answers: -1 after 5 s.
    const int mute = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(8080);
    inet_pton(AF_INET, "127.0.0.74", &at.sin_addr);
    ASSERT_EQ(bind(mute, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    ASSERT_EQ(listen(mute, 4), 0);
    f = Get("http://127.0.0.74:8080/get.oid?2.17");
    EXPECT_EQ(f.result, -1);
    EXPECT_GE(f.took, 5000ms);
    EXPECT_LT(f.took, 8000ms);
    close(mute);
    // Nobody listening: -1 at once.
    f = Get("http://127.0.0.75:8080/get.oid?2.17");
    EXPECT_EQ(f.result, -1);
    EXPECT_EQ(f.openStatus, 0);
    EXPECT_TRUE(trace.Contains("OpenStream: error connecting to http://127.0.0.75:8080/get.oid?2.17"));
    EXPECT_TRUE(trace.Contains("ReadURL: couldn't open http://127.0.0.75:8080/get.oid?2.17"));
}

}  // namespace
