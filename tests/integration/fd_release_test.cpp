// Every failure path of every exchange gives back what it opened: sockets,
// curl handles, netlink sockets. Each path runs once to settle whatever a
// library opens on first use, then again and again, and the process's open
// descriptors must not grow. Cameras on 127.0.0.121 to .133, vantrel-camsim
// on loopback.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "camera_settings.h"
#include "web_client.h"
#include "zorvo.h"
#include "loopback_camsim.h"
#include "address_probe.h"
#include "route_requests.h"
#include "routes.h"

namespace {

using nlohmann::json;

int OpenFds() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

// Runs `path` once, then `times` more: the open descriptors must stay as after the first.
void Repeat(const char* what, int times, const std::function<void()>& path) {
    path();
    const int before = OpenFds();
    for (int i = 0; i < times; ++i) path();
    EXPECT_EQ(OpenFds(), before) << what << ", " << times << " times";
}

// A camera with these faults of its OID service and of its web server on port 8080 ("": no such service).
json Camera(const std::string& ip, const std::string& zorvoFault, const std::string& httpFault) {
    return {{"name", "Fd" + ip.substr(ip.rfind('.') + 1)},
            {"hwAddr", "02:e5:a1:00:0c:01"},
            {"ip", ip},
            {"drovik", false},
            {"zorvo", !zorvoFault.empty()},
            {"zorvoFault", zorvoFault.empty() ? "none" : zorvoFault},
            {"http", !httpFault.empty()},
            {"httpFault", httpFault.empty() ? "none" : httpFault},
            {"httpPort", 8080},
            {"oids", {{"2.17", "CET"}, {"1.2.29.4", "PAL"}}}};
}

using FdLoopback = LoopbackCamsim;

TEST_F(FdLoopback, EveryFailurePathReleasesWhatItOpened) {
    json big = Camera("127.0.0.133", "", "none");
    big["httpLists"] = {{"2.17", std::string(CWebClient::kMaxBody + 1, 'x')}};
    Start(json::array({Camera("127.0.0.121", "refuseAlways", "unauthorized"),
                       Camera("127.0.0.122", "wrongCommand", "status500"), Camera("127.0.0.123", "wrongSeq", ""),
                       Camera("127.0.0.124", "shortRead", ""), Camera("127.0.0.125", "status2", ""),
                       Camera("127.0.0.126", "none", "unauthorized"), Camera("127.0.0.127", "none", "status500"),
                       Camera("127.0.0.128", "", "shortBody"), Camera("127.0.0.129", "", "noBody"), big}));
    constexpr int kMany = 50;
    char value[64];

    // The OID client: nobody there (version wait), a host text that is no
    // address, a refused digest, and each bad reply.
    Repeat("CZorvo, silent host", 3,
           [] { EXPECT_EQ(CZorvo("127.0.0.130", "root", "qivnep").ErrorCode(), zorvo::kErrVersion); });
    Repeat("CZorvo, bad host text", kMany, [] { CZorvo("127.0.0.x", "root", "qivnep"); });
    for (const char* host : {"127.0.0.121", "127.0.0.122", "127.0.0.123", "127.0.0.124", "127.0.0.125"})
        Repeat(host, kMany, [&] {
            CZorvo zorvo(host, "root", "qivnep");
            EXPECT_NE(zorvo.GetOid("2.17", value, sizeof value), 0) << host;
            zorvo.SetOid("2.17", "UTC");
        });

    // The HTTP client: nobody listening, 401, 500, a short body, no body, a body over the limit.
    auto fetch = [](const std::string& url, int expected) {
        return [url, expected] {
            CWebClient client;
            std::unique_ptr<char[]> body;
            EXPECT_EQ(client.ReadURL(url.c_str(), body), expected) << url;
        };
    };
    Repeat("closed port", kMany, fetch("http://127.0.0.131:8080/get.oid?2.17", CWebClient::kOpenFailed));
    Repeat("401", kMany, fetch("http://root:qivnep@127.0.0.121:8080/get.oid?2.17", CWebClient::kOpenFailed));
    Repeat("500", kMany, fetch("http://127.0.0.122:8080/get.oid?2.17", CWebClient::kOpenFailed));
    Repeat("short body", kMany, fetch("http://127.0.0.128:8080/get.oid?2.17", CWebClient::kBodyIncomplete));
    Repeat("no body", kMany, fetch("http://127.0.0.129:8080/get.oid?2.17", CWebClient::kFetched));
    Repeat("body too large", 5,
           fetch("http://root:qivnep@127.0.0.133:8080/DPARSE_$O(2.17,L).cmd", CWebClient::kBodyTooLarge));

    // The settings access: UDP refused then HTTP refused or failing, and the lists.
    char lastError[CCameraSettings::kLastError];
    auto settings = [&](const char* ip) {
        return CCameraSettings(lastError, ip, std::string(ip) + ":8080", [](const char*, const char*, bool) {});
    };
    Repeat("settings get and set", 20, [&] {
        for (const char* ip : {"127.0.0.121", "127.0.0.122"}) {
            EXPECT_FALSE(settings(ip).GetCameraOid("2.17", value, sizeof value)) << ip;
            EXPECT_FALSE(settings(ip).SetCameraOid("2.17", "UTC")) << ip;
        }
    });
    Repeat("settings lists", 20, [&] {
        for (const char* ip : {"127.0.0.126", "127.0.0.127"}) {
            CCameraSettings::Choices choices;
            EXPECT_FALSE(settings(ip).LoadChoices(CCameraSettings::ChoiceList::Timezone, choices)) << ip;
        }
    });

    // Netlink: a host route through a link that does not exist (judged, then
    // refused by the kernel or the rules), then its removal.
    in_addr camera{}, source{};
    inet_pton(AF_INET, "192.168.251.77", &camera);
    inet_pton(AF_INET, "127.0.0.132", &source);
    Repeat("routes", kMany, [&] {
        EXPECT_NE(platform::AddHostRoute(camera, 0x7ffffff0, source).kind, platform::RouteOutcome::Added);
        platform::ReleaseHostRoute(camera, 0x7ffffff0);
        EXPECT_NE(platform::netlink::DeleteLinkRoute(camera, 32, 0x7ffffff0), 0);
    });
    // The duplicate-address probe of an unused address: about a second as root, three without.
    Repeat("address probe", 2, [&] { EXPECT_FALSE(platform::ProbeAddress(source).answered); });
}

}  // namespace
