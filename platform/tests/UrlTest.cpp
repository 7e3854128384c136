// Splitting URLs into service, server, object and port as the redirect check,
// the page file name and the component's connection test need them.
#include "platform/url/InternetUrl.h"
#include "platform/url/IpAddressText.h"

#include <gtest/gtest.h>

#include <random>

using namespace platform;

using namespace std::literals;

namespace {

struct UrlCase
{
    const char* name;
    std::string url;
    uint32_t service;
    const char* server;
    const char* object;
    uint16_t port;
    const char* user = "";
    const char* password = "";
};

class UrlSplitTest : public ::testing::TestWithParam<UrlCase>
{
};

TEST_P(UrlSplitTest, GivesServiceServerObjectAndPort)
{
    const UrlCase& c = GetParam();
    InternetUrl url;
    ASSERT_TRUE(ParseInternetUrl(c.url, url)) << c.url;
    EXPECT_EQ(url.serviceType, c.service);
    EXPECT_EQ(url.server, c.server);
    EXPECT_EQ(url.object, c.object);
    EXPECT_EQ(url.port, c.port);
    EXPECT_EQ(url.user, c.user);
    EXPECT_EQ(url.password, c.password);
}

INSTANTIATE_TEST_SUITE_P(
    Urls, UrlSplitTest,
    ::testing::Values(UrlCase {"Default", "http://domain/index.htm", INTERNET_SERVICE_HTTP, "domain", "/index.htm", 80},
                      UrlCase {"NoPath", "http://1.2.3.4", INTERNET_SERVICE_HTTP, "1.2.3.4", "/", 80},
                      UrlCase {"QueryKeptFragmentDropped", "http://host:8080/cgi/ip.pl?a=1&b=%20#top",
                               INTERNET_SERVICE_HTTP, "host", "/cgi/ip.pl?a=1&b=%20", 8080},
                      UrlCase {"QueryWithoutPath", "http://host?x=1", INTERNET_SERVICE_HTTP, "host", "/?x=1", 80},
                      UrlCase {"SchemeInCapitals", "HTTP://Host/Seite.HTM", INTERNET_SERVICE_HTTP, "Host", "/Seite.HTM",
                               80},
                      UrlCase {"DotSegmentsKept", "http://h/a/../b/./c", INTERNET_SERVICE_HTTP, "h", "/a/../b/./c", 80},
                      UrlCase {"Https", "https://secure.example/", AFX_INET_SERVICE_HTTPS, "secure.example", "/", 443},
                      UrlCase {"FtpWithUser", "ftp://hans:geh%40im%3A1@ftp.example:2121/htdocs/index.htm",
                               INTERNET_SERVICE_FTP, "ftp.example", "/htdocs/index.htm", 2121, "hans", "geh@im:1"},
                      UrlCase {"FtpUserOnly", "ftp://anonymous@h/", INTERNET_SERVICE_FTP, "h", "/", 21, "anonymous"},
                      UrlCase {"Gopher", "gopher://h/", INTERNET_SERVICE_GOPHER, "h", "/", 70},
                      UrlCase {"Telnet", "telnet://h", AFX_INET_SERVICE_TELNET, "h", "/", 23},
                      UrlCase {"News", "news://h/de.comp", AFX_INET_SERVICE_NEWS, "h", "/de.comp", 119},
                      UrlCase {"Nntp", "nntp://h/de.comp", AFX_INET_SERVICE_NNTP, "h", "/de.comp", 119},
                      UrlCase {"Wais", "wais://h/db", AFX_INET_SERVICE_WAIS, "h", "/db", 210},
                      UrlCase {"File", "file:///tmp/x.htm", AFX_INET_SERVICE_FILE, "", "/tmp/x.htm", 0},
                      UrlCase {"Ipv6", "http://[::1]:8080/x", INTERNET_SERVICE_HTTP, "::1", "/x", 8080},
                      UrlCase {"Ipv6Zone", "http://[fe80::1%25eth0]/", INTERNET_SERVICE_HTTP, "fe80::1%eth0", "/", 80},
                      UrlCase {"HighestPort", "http://h:65535/", INTERNET_SERVICE_HTTP, "h", "/", 65535},
                      UrlCase {"Blank", "http://h/my page.htm", INTERNET_SERVICE_HTTP, "h", "/my page.htm", 80}),
    [](const ::testing::TestParamInfo<UrlCase>& info) { return info.param.name; });

TEST(UrlRefusedTest, FailsAndLeavesTheResultAlone)
{
    for (const std::string& bad : {""s, "domain/index.htm"s, "localhost:80"s, "http://"s, "http:///index.htm"s,
                                   "foo://h/"s, "mailto:info@example"s, "http://h:0/"s, "http://h:65536/"s,
                                   "http://h:8o/"s, "http://h/a\rb"s, "http://h/\nHost: evil"s, "http://h/\0x"s,
                                   " http://h/"s, "http://[::1/"s, "ftp://us%0D%0AER@h/"s, "http://a b/"s}) {
        InternetUrl url;
        url.server = "unchanged";
        EXPECT_FALSE(ParseInternetUrl(bad, url)) << bad;
        EXPECT_EQ(url.server, "unchanged") << bad;
    }
}

TEST(UrlRobustnessTest, HugeAndRandomInputFailsQuietly)
{
    InternetUrl url;
    EXPECT_FALSE(ParseInternetUrl("http://" + std::string(10 * 1024 * 1024, 'a'), url));
    std::mt19937 random(20240611);
    for (int round = 0; round < 2000; ++round) {
        std::string bytes(static_cast<size_t>(random() % 64), '\0');
        for (char& c : bytes)
            c = static_cast<char>(random() % 256);
        if (round % 2 == 0)
            bytes = "http://" + bytes;
        // Whatever it returns, it must not crash, and a success must be usable.
        if (ParseInternetUrl(bytes, url)) {
            EXPECT_FALSE(url.object.empty());
            EXPECT_EQ(url.object.find_first_of("\r\n"), std::string::npos);
        }
    }
}

} // namespace

// ---- address texts in one form ----

struct CanonicalCase
{
    const char* text;
    const char* canonical; // "" when the text is no IPv6 address
};

TEST(IpAddressTextTest, Ipv6IsWrittenInOneFormAndOtherTextsStayAsTheyAre)
{
    const CanonicalCase cases[] = {
        {"2001:DB8:0:0:0:0:0:1", "2001:db8::1"},
        {"2001:0db8:0001:0000:0000:0000:0000:0010", "2001:db8:1::10"},
        {"2001:db8:0:1:1:1:1:1", "2001:db8:0:1:1:1:1:1"}, // one zero group stays
        {"2001:0:0:1:0:0:0:1", "2001:0:0:1::1"}, // the longer run
        {"2001:db8:0:0:1:0:0:1", "2001:db8::1:0:0:1"}, // the first of equal runs
        {"0:0:0:0:0:0:0:0", "::"},
        {"0:0:0:0:0:0:0:1", "::1"},
        {"fe80:0:0:0:0:0:0:0", "fe80::"},
        {"::FFFF:192.0.2.1", "::ffff:192.0.2.1"},
        {"[2001:db8::1]", ""},
        {"fe80::1%eth0", ""},
        {"192.0.2.1", ""},
        {"2001:db8::1::2", ""},
        {"", ""},
    };
    for (const CanonicalCase& c : cases) {
        EXPECT_EQ(CanonicalIpv6(c.text).value_or(""), c.canonical) << c.text;
        EXPECT_EQ(CanonicalAddress(c.text), *c.canonical ? c.canonical : c.text) << c.text;
    }
}

TEST(IpAddressTextTest, InterfaceIdsHaveTheirUpperHalfZeroAndJoinTheCurrentPrefix)
{
    struct Case
    {
        const char* id;
        bool valid;
        const char* joined; // with 2001:db8:1:2:aaaa:bbbb:cccc:dddd
    };
    const Case cases[] = {
        {"::99", true, "2001:db8:1:2::99"},
        {"::a8b:12ff:fe34:5678", true, "2001:db8:1:2:a8b:12ff:fe34:5678"},
        {"::1:0:0:0", true, "2001:db8:1:2:1::"},
        {"::", false, ""},
        {"1::99", false, ""},
        {"0:0:0:1::99", false, ""},
        {"99", false, ""},
        {"192.0.2.1", false, ""},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsIpv6InterfaceId(c.id), c.valid) << c.id;
        EXPECT_EQ(JoinPrefixWithInterfaceId("2001:db8:1:2:aaaa:bbbb:cccc:dddd", c.id).value_or(""), c.joined) << c.id;
    }
    EXPECT_FALSE(JoinPrefixWithInterfaceId("192.0.2.1", "::99"));
    EXPECT_TRUE(SamePrefix64("2001:db8:1:2::1", "2001:DB8:1:2:ffff::"));
    EXPECT_FALSE(SamePrefix64("2001:db8:1:2::1", "2001:db8:1:3::1"));
    EXPECT_FALSE(SamePrefix64("192.0.2.1", "192.0.2.1"));
}
