#include "web_client.h"

#include <curl/curl.h>
#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "debug_trace.h"
#include "deadline_wait.h"

namespace {

constexpr std::chrono::milliseconds kOpenLimit{5000};   // start to the final response's headers
constexpr std::chrono::milliseconds kBodyLimit{10000};  // headers to the body's end

std::size_t HeaderThunk(char* data, std::size_t size, std::size_t count, void* client) {
    return static_cast<CWebClient*>(client)->OnHeader(data, size * count);
}

std::size_t BodyThunk(char* data, std::size_t size, std::size_t count, void* client) {
    return static_cast<CWebClient*>(client)->OnBody(data, size * count);
}

// "scheme://user:password@host/...": credentials stand before the first '/' after "://".
bool HasCredentials(const std::string& url) {
    const std::size_t start = url.find("://");
    if (start == std::string::npos) return false;
    const std::size_t end = url.find('/', start + 3);
    const std::size_t at = url.find('@', start + 3);
    return at != std::string::npos && (end == std::string::npos || at < end);
}

// `url` as traced: without its user-info, so no password reaches the log.
std::string Traced(const std::string& url) {
    if (!HasCredentials(url)) return url;
    const std::size_t start = url.find("://") + 3;
    const std::size_t end = url.find('/', start);
    return url.substr(0, start) + url.substr(url.rfind('@', end == std::string::npos ? end : end - 1) + 1);
}

}  // namespace

CWebClient::CWebClient() {
    static std::once_flag started;
    std::call_once(started, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    multi = curl_multi_init();
}

CWebClient::~CWebClient() {
    Close();
    if (multi) curl_multi_cleanup(multi);
}

void CWebClient::Close() {
    if (!request) return;
    curl_multi_remove_handle(multi, request);
    curl_easy_cleanup(request);
    request = nullptr;
}

std::size_t CWebClient::OnHeader(const char* line, std::size_t length) {
    if (length >= 5 && std::strncmp(line, "HTTP/", 5) == 0) {
        // A new response: what came before belonged to another one.
        const char* space = static_cast<const char*>(std::memchr(line, ' ', length));
        currentStatus = space ? std::atoi(space + 1) : 0;
        currentChallenge = false;
        heldChallenge = false;
        received.clear();
    } else if (length >= 17 && strncasecmp(line, "WWW-Authenticate:", 17) == 0) {
        currentChallenge = true;
    } else if ((length == 2 && line[0] == '\r') || (length == 1 && line[0] == '\n')) {
        if (currentStatus >= 100 && currentStatus < 200) return length;  // an interim response
        // libcurl answers the first challenge with the URL's credentials itself.
        if (currentStatus == 401 && currentChallenge && credentials && challengesAnswered == 0) {
            ++challengesAnswered;
            heldChallenge = true;
            return length;
        }
        headersDone = true;
    }
    return length;
}

std::size_t CWebClient::OnBody(const char* data, std::size_t length) {
    if (received.size() + length > kMaxBody) {
        overflow = true;
        return 0;  // ends the transfer
    }
    received.append(data, length);
    return length;
}

template <typename Ready>
bool CWebClient::Pump(Clock::time_point deadline, Ready ready) {
    for (;;) {
        int running = 0;
        curl_multi_perform(multi, &running);
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg != CURLMSG_DONE) continue;
            transferDone = true;
            transferResult = message->data.result;
        }
        if (ready() || transferDone) return true;
        const int left = platform::MsLeft(deadline);
        if (left == 0) return false;
        curl_multi_poll(multi, nullptr, 0, left, nullptr);
    }
}

bool CWebClient::OpenStream() {
    Close();
    currentStatus = 0;
    currentChallenge = false;
    challengesAnswered = 0;
    heldChallenge = false;
    headersDone = transferDone = overflow = false;
    transferResult = CURLE_OK;
    received.clear();
    credentials = HasCredentials(url);

    request = curl_easy_init();
    if (!request || !multi) {
        DebugTrace("OpenStream: error connecting to %s", Traced(url).c_str());
        return false;
    }
    curl_easy_setopt(request, CURLOPT_URL, url.c_str());
    curl_easy_setopt(request, CURLOPT_USERAGENT, "Zorvo web client");
    curl_easy_setopt(request, CURLOPT_NOPROXY, "*");  // a user's http_proxy must not see camera traffic
    curl_easy_setopt(request, CURLOPT_PROXY, "");
    curl_easy_setopt(request, CURLOPT_HTTPAUTH, CURLAUTH_ANY);
    curl_easy_setopt(request, CURLOPT_HEADERFUNCTION, HeaderThunk);
    curl_easy_setopt(request, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(request, CURLOPT_WRITEFUNCTION, BodyThunk);
    curl_easy_setopt(request, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(request, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(request, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_multi_add_handle(multi, request);

    const auto start = Clock::now();
    if (!Pump(start + kOpenLimit, [this] { return headersDone; })) {
        DebugTrace("OpenStream: connect timeout on %s", Traced(url).c_str());
        Close();
        return false;
    }
    // libcurl could not answer the challenge (a scheme it lacks): the 401 was final.
    if (!headersDone && heldChallenge) headersDone = true;
    if (!headersDone) {
        // The transfer ended without a final response.
        const CURLcode why = static_cast<CURLcode>(transferResult);
        if (why == CURLE_COULDNT_CONNECT || why == CURLE_COULDNT_RESOLVE_HOST || why == CURLE_OPERATION_TIMEDOUT ||
            why == CURLE_URL_MALFORMAT || why == CURLE_UNSUPPORTED_PROTOCOL)
            DebugTrace("OpenStream: error connecting to %s", Traced(url).c_str());
        Close();
        return false;
    }
    openStatus = currentStatus;
    if (static_cast<unsigned>(openStatus) >= 400) {
        Close();
        return false;
    }
    return true;
}

int CWebClient::ReadURL(const char* target, std::unique_ptr<char[]>& body) {
    url = target ? target : "";
    body.reset();
    DebugTrace("ReadURL %s", Traced(url).c_str());
    if (!OpenStream()) {
        DebugTrace("ReadURL: couldn't open %s", Traced(url).c_str());
        return kOpenFailed;
    }
    statusCode = openStatus;
    const bool ended = Pump(Clock::now() + kBodyLimit, [] { return false; });
    if (ended && overflow) {
        DebugTrace("ReadURL: body of %s over %zu bytes", Traced(url).c_str(), kMaxBody);
        Close();
        return kBodyTooLarge;
    }
    // Whatever the framing: the bytes that arrived. A reply that sent none
    // and announced no length has no body; an announced 0 is an empty text.
    curl_off_t announced = -1;
    curl_easy_getinfo(request, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    const bool whole = ended && transferResult == CURLE_OK;
    if (!received.empty() || (whole && announced >= 0)) {
        body = std::make_unique<char[]>(received.size() + 1);
        std::memcpy(body.get(), received.data(), received.size());
        body[received.size()] = '\0';
    }
    if (whole) return kFetched;
    if (!ended)
        DebugTrace("ReadURL: body of %s not complete within 10 s", Traced(url).c_str());
    else
        DebugTrace("ReadURL: body of %s cut after %zu bytes: %s", Traced(url).c_str(), received.size(),
                   curl_easy_strerror(static_cast<CURLcode>(transferResult)));
    Close();
    return kBodyIncomplete;
}
