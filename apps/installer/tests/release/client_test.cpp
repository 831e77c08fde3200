#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "release/client_state.hpp"
#include "release/fetch_release.hpp"
#include "release/settings.hpp"
#include "support/child_process.hpp"
#include "support/http_server.hpp"
#include "support/scoped_env.hpp"
#include "support/test_files.hpp"
#include "test_client.hpp"

namespace velto {
namespace {

using test::http_response;
using test::HttpConnection;
using test::ScopedEnv;
using test::ScriptedHttpServer;

const std::string MANIFEST =
    R"(["2.0.0",{"windows-x86_64":["https://example.test/v.exe","c2ln"]}])";

void serve_manifest(const test::HttpRequest&, HttpConnection& c) {
    c.send(http_response(200, MANIFEST));
}

ErrorKind failure_of(HttpClient client, const ScriptedHttpServer& server) {
    const auto result = fetch_release_from(client, server.url());
    return result.ok() ? ErrorKind::StillOpen : result.error().kind();  // StillOpen: "it worked"
}

TEST(HttpClient, FallbackClientSendsNoUserAgent) {
    ScriptedHttpServer server(serve_manifest);
    auto client = build_client_with({std::string(built_in_root_certificates()), {}, false});
    ASSERT_TRUE(fetch_release_from(client, server.url()).ok());
    const auto request = server.requests().at(0);
    EXPECT_EQ(request.header("user-agent"), std::nullopt);
    EXPECT_EQ(request.header("accept"), "*/*");
}

TEST(HttpClient, OnlyTheBuiltInSettingsLimitTheConnect) {
    const std::string roots(built_in_root_certificates());
    EXPECT_EQ(build_client_with({roots, {}, true}).state().connect_timeout_ms, 15000);
    // libcurl reads 0 as its default of 300 s: no limit is the longest it takes.
    EXPECT_EQ(build_client_with({roots, {}, false}).state().connect_timeout_ms,
              std::numeric_limits<long>::max());
}

// A test CA and a server certificate for 127.0.0.1 made by openssl.
class TlsTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = new test::TempDir();
        const auto d = dir_->path().string();
        test::write_file(*dir_ / "server.ext",
                         "subjectAltName=IP:127.0.0.1,DNS:localhost\n"
                         "basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
        test::run_command(
            "cd " + d +
            " && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"
            "    -keyout ca.key -out ca.pem -days 2 -subj /CN=velto-test-ca"
            "    -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign"
            "    2>/dev/null"
            " && openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"
            "    -keyout server.key -out server.csr -subj /CN=127.0.0.1 2>/dev/null"
            " && openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial"
            "    -out server.pem -days 2 -extfile server.ext 2>/dev/null");
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static test::TlsFiles server_files() { return {*dir_ / "server.pem", *dir_ / "server.key"}; }
    static std::string test_ca() { return test::read_file(*dir_ / "ca.pem"); }

    static test::TempDir* dir_;
};

test::TempDir* TlsTest::dir_ = nullptr;

TEST_F(TlsTest, TestCaAppendedToTheRootsIsTrusted) {
    ScriptedHttpServer server(serve_manifest, server_files());
    auto roots = std::string(built_in_root_certificates()) + "\n" + test_ca();
    auto client = build_client_with({roots, {}, true});
    const auto result = fetch_release_from(client, server.url());
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.value().version, "2.0.0");
}

TEST_F(TlsTest, UnknownCaIsANetworkFailureWhateverTheSystemStoreSays) {
    ScriptedHttpServer server(serve_manifest, server_files());
    // OpenSSL's own default locations point at the test CA: they must not count.
    const auto ca = (*dir_ / "ca.pem").string();
    ScopedEnv cert_file("SSL_CERT_FILE", ca.c_str());
    ScopedEnv cert_dir("SSL_CERT_DIR", dir_->path().c_str());
    ScopedEnv bundle("CURL_CA_BUNDLE", ca.c_str());
    EXPECT_EQ(failure_of(test::direct_client(), server), ErrorKind::Network);
}

TEST_F(TlsTest, TlsSecretsAreNeverWrittenToTheKeyLogFile) {
    test::TempDir dir;
    const auto log = dir / "keys.log";
    ScopedEnv key_log("SSLKEYLOGFILE", log.c_str());
    // libcurl looks at the variable when it is initialised: start it afresh.
    curl_global_cleanup();
    ASSERT_EQ(curl_global_init(CURL_GLOBAL_DEFAULT), CURLE_OK);
    ScriptedHttpServer server(serve_manifest, server_files());
    const auto roots = std::string(built_in_root_certificates()) + "\n" + test_ca();
    for (const bool own_settings : {true, false}) {
        auto client = build_client_with({roots, {}, own_settings});
        EXPECT_TRUE(fetch_release_from(client, server.url()).ok()) << own_settings;
    }
    // libcurl opens (creates) the file while it starts; nothing may go into it.
    EXPECT_TRUE(!std::filesystem::exists(log) || std::filesystem::file_size(log) == 0)
        << test::read_file(log);
}

// A file descriptor, closed when it goes.
struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

TEST_F(TlsTest, AKeyLogFifoThatNobodyReadsIsNeverOpened) {
    test::TempDir dir;
    const auto fifo = dir / "keys";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ScopedEnv key_log("SSLKEYLOGFILE", fifo.string());
    // As the program starts; then libcurl starts afresh with the first client.
    prepare_http_clients();
    curl_global_cleanup();
    ScriptedHttpServer server(serve_manifest, server_files());
    const auto roots = std::string(built_in_root_certificates()) + "\n" + test_ca();
    std::promise<bool> fetched;
    auto result = fetched.get_future();
    std::thread fetcher([&] {
        build_client();
        auto client = build_client_with({roots, {}, true});
        fetched.set_value(fetch_release_from(client, server.url()).ok());
    });
    // An open for writing waits for a reader: a blocked fetcher gets one, so
    // that it ends and the test fails instead of hanging.
    const bool blocked = result.wait_for(std::chrono::seconds(60)) == std::future_status::timeout;
    const Descriptor release{blocked ? ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK) : -1};
    fetcher.join();
    EXPECT_FALSE(blocked) << "starting libcurl waited for a reader of the key log FIFO";
    EXPECT_TRUE(result.get());
    // libcurl holds a key log open until it is cleaned up; with no writer on
    // the FIFO a reader sees its end at once.
    const Descriptor reader{::open(fifo.c_str(), O_RDONLY | O_NONBLOCK)};
    ASSERT_GE(reader.fd, 0);
    char byte = 0;
    EXPECT_EQ(::read(reader.fd, &byte, 1), 0);
}

// The proxy variables set as given and every other one removed, until it goes.
class ProxyEnvironment {
  public:
    explicit ProxyEnvironment(const std::map<std::string, std::string>& values) {
        for (const char* name :
             {"HTTP_PROXY", "http_proxy", "HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy",
              "NO_PROXY", "no_proxy", "REQUEST_METHOD"}) {
            const auto value = values.find(name);
            scopes_.push_back(std::make_unique<ScopedEnv>(
                name, value == values.end() ? std::nullopt : std::optional(value->second)));
        }
    }

  private:
    std::vector<std::unique_ptr<ScopedEnv>> scopes_;
};

// Debian's tinyproxy on a loopback port; it marks what it forwards with "Via".
class ProxyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        port_ = test::refused_port();
        test::write_file(dir_ / "tinyproxy.conf",
                         "Port " + std::to_string(port_) +
                             "\nListen 127.0.0.1\nAllow 127.0.0.1\nTimeout 30\nLogLevel Error\n"
                             "MaxClients 10\n");
        proxy_ = std::make_unique<test::ChildProcess>(
            std::vector<std::string>{"tinyproxy", "-d", "-c", (dir_ / "tinyproxy.conf").string()});
        ASSERT_TRUE(test::wait_for_port(port_));
    }

    // Fetches with the public client built from `environment`; true when tinyproxy carried it.
    bool fetched_via_proxy(const std::map<std::string, std::string>& environment) {
        ScriptedHttpServer server(serve_manifest);
        HttpClient client = [&] {
            ProxyEnvironment scope(environment);
            return build_client();
        }();
        EXPECT_TRUE(fetch_release_from(client, server.url()).ok());
        const auto via = server.requests().at(0).header("via");
        return via && via->find("tinyproxy") != std::string::npos;
    }

    std::string proxy() const { return "http://127.0.0.1:" + std::to_string(port_); }

    test::TempDir dir_;
    std::uint16_t port_ = 0;
    std::unique_ptr<test::ChildProcess> proxy_;
};

TEST_F(ProxyTest, EnvironmentChoosesTheProxy) {
    EXPECT_TRUE(fetched_via_proxy({{"HTTP_PROXY", proxy()}}));
    EXPECT_TRUE(fetched_via_proxy({{"all_proxy", proxy()}}));
    EXPECT_FALSE(fetched_via_proxy({{"HTTPS_PROXY", proxy()}}));
    EXPECT_FALSE(fetched_via_proxy({{"HTTP_PROXY", proxy()}, {"NO_PROXY", "127.0.0.1"}}));
    // libcurl's own reading of no_proxy would let this request go direct.
    EXPECT_TRUE(
        fetched_via_proxy({{"HTTP_PROXY", proxy()}, {"NO_PROXY", ""}, {"no_proxy", "127.0.0.1"}}));
}

TEST_F(ProxyTest, RequestMethodSwitchesEveryProxyOff) {
    // libcurl's own reading of http_proxy would send this through the proxy.
    EXPECT_FALSE(fetched_via_proxy({{"REQUEST_METHOD", "GET"},
                                    {"HTTP_PROXY", proxy()},
                                    {"http_proxy", proxy()},
                                    {"ALL_PROXY", proxy()}}));
}

TEST(HttpClient, UnreachableProxyIsANetworkFailure) {
    ScriptedHttpServer server(serve_manifest);
    ProxySettings proxies;
    proxies.http = "http://127.0.0.1:" + std::to_string(test::refused_port());
    auto client = build_client_with({std::string(built_in_root_certificates()), proxies, true});
    EXPECT_EQ(failure_of(std::move(client), server), ErrorKind::Network);
    EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace velto
