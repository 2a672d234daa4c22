#include "rules/LinkDetector.h"

#include "platform/TextUtil.h"

#include <QSet>

namespace gloamer::LinkDetector {

namespace {

// The top-level domains of the root zone (ICANN section of the Public Suffix List, 2023-02), with
// the "xn--" form of each internationalised one beside its Unicode form.
const char16_t* const kTopLevelDomains
    = u"aaa aarp abarth abb abbott abbvie abc able abogado abudhabi ac academy accenture accountant accountants "
      u"aco actor ad ads adult ae aeg aero aetna af afl africa ag agakhan agency ai aig airbus airforce airtel "
      u"akdn al alfaromeo alibaba alipay allfinanz allstate ally alsace alstom am amazon americanexpress "
      u"americanfamily amex amfam amica amsterdam analytics android anquan anz ao aol apartments app apple aq "
      u"aquarelle ar arab aramco archi army arpa art arte as asda asia associates at athleta attorney au auction "
      u"audi audible audio auspost author auto autos avianca aw aws ax axa az azure ba baby baidu banamex "
      u"bananarepublic band bank bar barcelona barclaycard barclays barefoot bargains baseball basketball bauhaus "
      u"bayern bb bbc bbt bbva bcg bcn bd be beats beauty beer bentley berlin best bestbuy bet bf bg bh bharti bi "
      u"bible bid bike bing bingo bio biz bj black blackfriday blockbuster blog bloomberg blue bm bms bmw bn "
      u"bnpparibas bo boats boehringer bofa bom bond boo book booking bosch bostik boston bot boutique box br "
      u"bradesco bridgestone broadway broker brother brussels bs bt build builders business buy buzz bv bw by bz "
      u"bzh ca cab cafe cal call calvinklein cam camera camp canon capetown capital capitalone car caravan cards "
      u"care career careers cars casa case cash casino cat catering catholic cba cbn cbre cbs cc cd center ceo "
      u"cern cf cfa cfd cg ch chanel channel charity chase chat cheap chintai christmas chrome church ci cipriani "
      u"circle cisco citadel citi citic city cityeats ck cl claims cleaning click clinic clinique clothing cloud "
      u"club clubmed cm cn co coach codes coffee college cologne com comcast commbank community company compare "
      u"computer comsec condos construction consulting contact contractors cooking cookingchannel cool coop "
      u"corsica country coupon coupons courses cpa cr credit creditcard creditunion cricket crown crs cruise "
      u"cruises cu cuisinella cv cw cx cy cymru cyou cz dabur dad dance data date dating datsun day dclk dds de "
      u"deal dealer deals degree delivery dell deloitte delta democrat dental dentist desi design dev dhl "
      u"diamonds diet digital direct directory discount discover dish diy dj dk dm dnp do docs doctor dog domains "
      u"dot download drive dtv dubai dunlop dupont durban dvag dvr dz earth eat ec eco edeka edu education ee eg "
      u"email emerck energy engineer engineering enterprises epson equipment er ericsson erni es esq estate et "
      u"etisalat eu eurovision eus events exchange expert exposed express extraspace fage fail fairwinds faith "
      u"family fan fans farm farmers fashion fast fedex feedback ferrari ferrero fi fiat fidelity fido film final "
      u"finance financial fire firestone firmdale fish fishing fit fitness fj fk flickr flights flir florist "
      u"flowers fly fm fo foo food foodnetwork football ford forex forsale forum foundation fox fr free fresenius "
      u"frl frogans frontdoor frontier ftr fujitsu fun fund furniture futbol fyi ga gal gallery gallo gallup game "
      u"games gap garden gay gb gbiz gd gdn ge gea gent genting george gf gg ggee gh gi gift gifts gives giving "
      u"gl glass gle global globo gm gmail gmbh gmo gmx gn godaddy gold goldpoint golf goo goodyear goog google "
      u"gop got gov gp gq gr grainger graphics gratis green gripe grocery group gs gt gu guardian gucci guge "
      u"guide guitars guru gw gy hair hamburg hangout haus hbo hdfc hdfcbank health healthcare help helsinki here "
      u"hermes hgtv hiphop hisamitsu hitachi hiv hk hkt hm hn hockey holdings holiday homedepot homegoods homes "
      u"homesense honda horse hospital host hosting hot hoteles hotels hotmail house how hr hsbc ht hu hughes "
      u"hyatt hyundai ibm icbc ice icu id ie ieee ifm ikano il im imamat imdb immo immobilien in inc industries "
      u"infiniti info ing ink institute insurance insure int international intuit investments io ipiranga iq ir "
      u"irish is ismaili ist istanbul it itau itv jaguar java jcb je jeep jetzt jewelry jio jll jm jmp jnj jo "
      u"jobs joburg jot joy jp jpmorgan jprs juegos juniper kaufen kddi ke kerryhotels kerrylogistics "
      u"kerryproperties kfh kg kh ki kia kids kim kinder kindle kitchen kiwi km kn koeln komatsu kosher kp kpmg "
      u"kpn kr krd kred kuokgroup kw ky kyoto kz la lacaixa lamborghini lamer lancaster lancia land landrover "
      u"lanxess lasalle lat latino latrobe law lawyer lb lc lds lease leclerc lefrak legal lego lexus lgbt li "
      u"lidl life lifeinsurance lifestyle lighting like lilly limited limo lincoln linde link lipsy live living "
      u"lk llc llp loan loans locker locus lol london lotte lotto love lpl lplfinancial lr ls lt ltd ltda lu "
      u"lundbeck luxe luxury lv ly ma macys madrid maif maison makeup man management mango map market marketing "
      u"markets marriott marshalls maserati mattel mba mc mckinsey md me med media meet melbourne meme memorial "
      u"men menu merckmsd mg mh miami microsoft mil mini mint mit mitsubishi mk ml mlb mls mm mma mn mo mobi "
      u"mobile moda moe moi mom monash money monster mormon mortgage moscow moto motorcycles mov movie mp mq mr "
      u"ms msd mt mtn mtr mu museum music mutual mv mw mx my mz na nab nagoya name natura navy nba nc ne nec net "
      u"netbank netflix network neustar new news next nextdirect nexus nf nfl ng ngo nhk ni nico nike nikon ninja "
      u"nissan nissay nl no nokia northwesternmutual norton now nowruz nowtv np nr nra nrw ntt nu nyc nz obi "
      u"observer office okinawa olayan olayangroup oldnavy ollo om omega one ong onion onl online ooo open oracle "
      u"orange org organic origins osaka otsuka ott ovh pa page panasonic paris pars partners parts party "
      u"passagens pay pccw pe pet pf pfizer pg ph pharmacy phd philips phone photo photography photos physio pics "
      u"pictet pictures pid pin ping pink pioneer pizza pk pl place play playstation plumbing plus pm pn pnc pohl "
      u"poker politie porn post pr pramerica praxi press prime pro prod productions prof progressive promo "
      u"properties property protection pru prudential ps pt pub pw pwc py qa qpon quebec quest racing radio re "
      u"read realestate realtor realty recipes red redstone redumbrella rehab reise reisen reit reliance ren rent "
      u"rentals repair report republican rest restaurant review reviews rexroth rich richardli ricoh ril rio rip "
      u"ro rocher rocks rodeo rogers room rs rsvp ru rugby ruhr run rw rwe ryukyu sa saarland safe safety sakura "
      u"sale salon samsclub samsung sandvik sandvikcoromant sanofi sap sarl sas save saxo sb sbi sbs sc sca scb "
      u"schaeffler schmidt scholarships school schule schwarz science scot sd se search seat secure security seek "
      u"select sener services seven sew sex sexy sfr sg sh shangrila sharp shaw shell shia shiksha shoes shop "
      u"shopping shouji show showtime si silk sina singles site sj sk ski skin sky skype sl sling sm smart smile "
      u"sn sncf so soccer social softbank software sohu solar solutions song sony soy spa space sport spot sr srl "
      u"ss st stada staples star statebank statefarm stc stcgroup stockholm storage store stream studio study "
      u"style su sucks supplies supply support surf surgery suzuki sv swatch swiss sx sy sydney systems sz tab "
      u"taipei talk taobao target tatamotors tatar tattoo tax taxi tc tci td tdk team tech technology tel temasek "
      u"tennis teva tf tg th thd theater theatre tiaa tickets tienda tiffany tips tires tirol tj tjmaxx tjx tk "
      u"tkmaxx tl tm tmall tn to today tokyo tools top toray toshiba total tours town toyota toys tr trade "
      u"trading training travel travelchannel travelers travelersinsurance trust trv tt tube tui tunes tushu tv "
      u"tvs tw tz ua ubank ubs ug uk unicom university uno uol ups us uy uz va vacations vana vanguard vc ve "
      u"vegas ventures verisign versicherung vet vg vi viajes video vig viking villas vin vip virgin visa vision "
      u"viva vivo vlaanderen vn vodka volkswagen volvo vote voting voto voyage vu vuelos wales walmart walter "
      u"wang wanggou watch watches weather weatherchannel webcam weber website wedding weibo weir wf whoswho wien "
      u"wiki williamhill win windows wine winners wme wolterskluwer woodside work works world wow ws wtc wtf xbox "
      u"xerox xfinity xihuan xin xn--11b4c3d xn--1ck2e1b xn--1qqw23a xn--2scrj9c xn--30rr7y xn--3bst00m "
      u"xn--3ds443g xn--3e0b707e xn--3hcrj9c xn--3pxu8k xn--42c2d9a xn--45br5cyl xn--45brj9c xn--45q11c "
      u"xn--4dbrk0ce xn--4gbrim xn--54b7fta0cc xn--55qw42g xn--55qx5d xn--5su34j936bgsg xn--5tzm5g xn--6frz82g "
      u"xn--6qq986b3xl xn--80adxhks xn--80ao21a xn--80aqecdr1a xn--80asehdb xn--80aswg xn--8y0a063a xn--90a3ac "
      u"xn--90ae xn--90ais xn--9dbq2a xn--9et52u xn--9krt00a xn--b4w605ferd xn--bck1b9a5dre4c xn--c1avg "
      u"xn--c2br7g xn--cck2b3b xn--cckwcxetd xn--cg4bki xn--clchc0ea0b2g2a9gcd xn--czr694b xn--czrs0t xn--czru2d "
      u"xn--d1acj3b xn--d1alf xn--e1a4c xn--eckvdtc9d xn--efvy88h xn--fct429k xn--fhbei xn--fiq228c5hs xn--fiq64b "
      u"xn--fiqs8s xn--fiqz9s xn--fjq720a xn--flw351e xn--fpcrj9c3d xn--fzc2c9e2c xn--fzys8d69uvgm xn--g2xx48c "
      u"xn--gckr3f0f xn--gecrj9c xn--gk3at1e xn--h2breg3eve xn--h2brj9c xn--h2brj9c8c xn--hxt814e xn--i1b6b1a6a2e "
      u"xn--imr513n xn--io0a7i xn--j1aef xn--j1amh xn--j6w193g xn--jlq480n2rg xn--jvr189m xn--kcrx77d1x4a "
      u"xn--kprw13d xn--kpry57d xn--kput3i xn--l1acc xn--lgbbat1ad8j xn--mgb2ddes xn--mgb9awbf xn--mgba3a3ejt "
      u"xn--mgba3a4f16a xn--mgba3a4fra xn--mgba7c0bbn0a xn--mgbaakc7dvf xn--mgbaam7a8h xn--mgbab2bd "
      u"xn--mgbah1a3hjkrd xn--mgbai9a5eva00b xn--mgbai9azgqp6j xn--mgbayh7gpa xn--mgbbh1a xn--mgbbh1a71e "
      u"xn--mgbc0a9azcg xn--mgbca7dzdo xn--mgbcpq6gpa1a xn--mgberp4a5d4a87g xn--mgberp4a5d4ar xn--mgbgu82a "
      u"xn--mgbi4ecexp xn--mgbpl2fh xn--mgbqly7c0a67fbc xn--mgbqly7cvafr xn--mgbt3dhd xn--mgbtf8fl xn--mgbtx2b "
      u"xn--mgbx4cd0ab xn--mix082f xn--mix891f xn--mk1bu44c xn--mxtq1m xn--ngbc5azd xn--ngbe9e0a xn--ngbrx "
      u"xn--nnx388a xn--node xn--nqv7f xn--nqv7fs00ema xn--nyqy26a xn--o3cw4h xn--ogbpf8fl xn--otu796d xn--p1acf "
      u"xn--p1ai xn--pgbs0dh xn--pssy2u xn--q7ce6a xn--q9jyb4c xn--qcka1pmc xn--qxa6a xn--qxam xn--rhqv96g "
      u"xn--rovu88b xn--rvc1e0am3e xn--s9brj9c xn--ses554g xn--t60b56a xn--tckwe xn--tiq49xqyj xn--unup4y "
      u"xn--vermgensberater-ctb xn--vermgensberatung-pwb xn--vhquv xn--vuq861b xn--w4r85el8fhu5dnra xn--w4rs40l "
      u"xn--wgbh1c xn--wgbl6a xn--xhq521b xn--xkc2al3hye2a xn--xkc2dl3a5ee0h xn--y9a3aq xn--yfro4i67o "
      u"xn--ygbi2ammx xn--zfr164b xxx xyz yachts yahoo yamaxun yandex ye yodobashi yoga yokohama you youtube yt "
      u"yun za zappos zara zero zip zm zone zuerich zw vermögensberater vermögensberatung ελ ευ бг бел дети ею "
      u"католик ком мкд мон москва онлайн орг рус рф сайт срб укр қаз հայ ישראל קום ابوظبي اتصالات ارامكو الاردن "
      u"البحرين الجزائر السعودية السعوديه السعودیة السعودیۃ العليان المغرب اليمن امارات ايران ایران بارت بازار "
      u"بيتك بھارت تونس سودان سوريا سورية شبكة عراق عرب عمان فلسطين قطر كاثوليك كوم مصر مليسيا موريتانيا موقع "
      u"همراه پاكستان پاکستان ڀارت कॉम नेट भारत भारतम् भारोत संगठन বাংলা ভারত ভাৰত ਭਾਰਤ ભારત ଭାରତ இந்தியா இலங்கை "
      u"சிங்கப்பூர் భారత్ ಭಾರತ ഭാരതം ලංකා คอม ไทย ລາວ გე みんな アマゾン クラウド グーグル コム ストア セール ファッション "
      u"ポイント 世界 中信 中国 中國 "
      u"中文网 亚马逊 企业 佛山 信息 健康 八卦 公司 公益 台湾 台灣 商城 商店 商标 嘉里 嘉里大酒店 在线 大拿 天主教 "
      u"娱乐 家電 广东 微博 慈善 我爱你 手机 招聘 政务 政府 新加坡 新闻 时尚 "
      u"書籍 机构 淡马锡 游戏 澳門 澳门 点看 移动 组织机构 网址 网店 网站 网络 联通 臺灣 谷歌 购物 通販 集团 電訊盈科 "
      u"飞利浦 食品 餐厅 香格里拉 香港 닷넷 닷컴 삼성 한국 ";

const QSet<QString>& topLevelDomains()
{
    static const QSet<QString> set = [] {
        QSet<QString> s;
        for (QStringView word : QStringView(kTopLevelDomains).split(u' ', Qt::SkipEmptyParts))
            s.insert(word.toString());
        return s;
    }();
    return set;
}

bool isAsciiLetter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}
bool isAsciiDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}
bool isAsciiAlnum(char16_t c)
{
    return isAsciiLetter(c) || isAsciiDigit(c);
}

bool isLabel(QStringView label)
{
    if (label.isEmpty() || label.size() > 63 || label.front() == u'-' || label.back() == u'-')
        return false;
    bool ok = true;
    TextUtil::forEachCodePoint(label, [&](char32_t c, qsizetype) {
        if (c < 0x80)
            ok = ok && (isAsciiAlnum(static_cast<char16_t>(c)) || c == u'-');
        else
            ok = ok && (TextUtil::isLetterOrMark(c) || TextUtil::isNumber(c));
    });
    return ok;
}

bool hasValidLabels(QStringView host, qsizetype minimumLabels)
{
    if (host.isEmpty() || host.size() > 253)
        return false;
    qsizetype count = 0;
    for (QStringView label : host.split(u'.')) {
        if (!isLabel(label))
            return false;
        ++count;
    }
    return count >= minimumLabels;
}

bool isIPv4(QStringView host)
{
    const auto parts = host.split(u'.');
    if (parts.size() != 4)
        return false;
    for (QStringView p : parts) {
        if (p.isEmpty() || p.size() > 3)
            return false;
        for (QChar c : p) {
            if (!isAsciiDigit(c.unicode()))
                return false;
        }
        if (p.toInt() > 255)
            return false;
    }
    return true;
}

bool isPort(QStringView port)
{
    if (port.isEmpty() || port.size() > 5)
        return false;
    for (QChar c : port) {
        if (!isAsciiDigit(c.unicode()))
            return false;
    }
    return true;
}

// Splits "host:port" and checks the port; the host is what is left.
std::optional<QStringView> hostOf(QStringView hostAndPort)
{
    if (hostAndPort.startsWith(u'[')) {
        const qsizetype close = hostAndPort.indexOf(u']');
        if (close < 2)
            return std::nullopt;
        const QStringView rest = hostAndPort.sliced(close + 1);
        if (!rest.isEmpty() && !(rest.startsWith(u':') && isPort(rest.sliced(1))))
            return std::nullopt;
        return hostAndPort.first(close + 1);
    }
    const qsizetype colon = hostAndPort.lastIndexOf(u':');
    if (colon < 0)
        return hostAndPort;
    if (!isPort(hostAndPort.sliced(colon + 1)))
        return std::nullopt;
    return hostAndPort.first(colon);
}

// Schemes whose URLs name a host after "//".
const QSet<QString>& hierarchicalSchemes()
{
    static const QSet<QString> set = {
        QStringLiteral("http"),
        QStringLiteral("https"),
        QStringLiteral("ftp"),
        QStringLiteral("ftps"),
        QStringLiteral("sftp"),
        QStringLiteral("ssh"),
        QStringLiteral("git"),
        QStringLiteral("ws"),
        QStringLiteral("wss"),
        QStringLiteral("webcal"),
        QStringLiteral("feed"),
        QStringLiteral("rtsp"),
        QStringLiteral("smb"),
        QStringLiteral("afp"),
        QStringLiteral("vnc"),
    };
    return set;
}

bool isEmailAddress(QStringView text)
{
    const qsizetype at = text.indexOf(u'@');
    if (at <= 0 || at != text.lastIndexOf(u'@'))
        return false;
    for (QChar c : text.first(at)) {
        const char16_t u = c.unicode();
        if (!isAsciiAlnum(u) && u != u'.' && u != u'_' && u != u'%' && u != u'+' && u != u'-')
            return false;
    }
    return isHostName(text.sliced(at + 1));
}

std::optional<QString> schemeLink(QStringView candidate)
{
    const qsizetype colon = candidate.indexOf(u':');
    if (colon <= 0 || !isAsciiLetter(candidate[0].unicode()))
        return std::nullopt;
    const QStringView scheme = candidate.first(colon);
    for (QChar c : scheme) {
        const char16_t u = c.unicode();
        if (!isAsciiAlnum(u) && u != u'+' && u != u'.' && u != u'-')
            return std::nullopt;
    }
    const QString lowerScheme = scheme.toString().toLower();
    const QStringView rest = candidate.sliced(colon + 1);
    if (lowerScheme == u"mailto")
        return isEmailAddress(rest.first(rest.indexOf(u'?') < 0 ? rest.size() : rest.indexOf(u'?')))
            ? std::optional<QString>(candidate.toString())
            : std::nullopt;
    if (lowerScheme == u"file")
        return rest.startsWith(u"//") && rest.size() > 2 ? std::optional<QString>(candidate.toString()) : std::nullopt;
    if (!hierarchicalSchemes().contains(lowerScheme) || !rest.startsWith(u"//"))
        return std::nullopt;
    QStringView authority = rest.sliced(2);
    qsizetype end = authority.size();
    for (char16_t stop : {u'/', u'?', u'#'}) {
        const qsizetype at = authority.indexOf(stop);
        if (at >= 0 && at < end)
            end = at;
    }
    authority = authority.first(end);
    const qsizetype at = authority.lastIndexOf(u'@');
    if (at >= 0)
        authority = authority.sliced(at + 1);
    const std::optional<QStringView> host = hostOf(authority);
    if (!host || host->isEmpty())
        return std::nullopt;
    if (!host->startsWith(u'[') && !isIPv4(*host) && !hasValidLabels(*host, 1))
        return std::nullopt;
    return candidate.toString();
}

std::optional<QString> hostLink(QStringView candidate)
{
    qsizetype end = candidate.size();
    for (char16_t stop : {u'/', u'?', u'#'}) {
        const qsizetype at = candidate.indexOf(stop);
        if (at >= 0 && at < end)
            end = at;
    }
    const std::optional<QStringView> host = hostOf(candidate.first(end));
    if (!host)
        return std::nullopt;
    if (host->startsWith(u"www.", Qt::CaseInsensitive)) {
        // "www." says link on its own; what follows must still be a plausible host.
        if (!hasValidLabels(host->sliced(4), 1) || !TextUtil::containsLetter(host->sliced(4)))
            return std::nullopt;
    } else if (!isHostName(*host)) {
        return std::nullopt;
    }
    return QStringLiteral("http://") + candidate.toString();
}

std::optional<QString> linkFor(QStringView candidate)
{
    if (candidate.size() < 3)
        return std::nullopt;
    const qsizetype dot = candidate.indexOf(u'.');
    const qsizetype colon = candidate.indexOf(u':');
    if (dot < 0 && colon < 0)
        return std::nullopt;
    if (colon > 0) {
        if (auto url = schemeLink(candidate))
            return url;
    }
    const qsizetype at = candidate.indexOf(u'@');
    if (at >= 0) {
        const qsizetype slash = candidate.indexOf(u'/');
        if (slash < 0 || at < slash)
            return isEmailAddress(candidate) ? std::optional<QString>(QStringLiteral("mailto:") + candidate.toString())
                                             : std::nullopt;
    }
    if (dot < 0)
        return std::nullopt;
    return hostLink(candidate);
}

bool isOpening(char16_t c)
{
    return c == u'(' || c == u'[' || c == u'{' || c == u'<' || c == u'"' || c == u'\'' || c == 0x00AB || c == 0x201C
        || c == 0x2018;
}

bool isClosingPunctuation(char16_t c)
{
    return c == u'.' || c == u',' || c == u';' || c == u':' || c == u'!' || c == u'?' || c == u'"' || c == u'\''
        || c == u'>' || c == 0x00BB || c == 0x201D || c == 0x2019;
}

char16_t openerOf(char16_t closer)
{
    switch (closer) {
    case u')':
        return u'(';
    case u']':
        return u'[';
    case u'}':
        return u'{';
    default:
        return 0;
    }
}

// Shrinks [start, end) past enclosing and trailing punctuation; a closing bracket stays when the
// link itself opened it, as in "https://en.wikipedia.org/wiki/Gloam_(light)".
void trimToken(QStringView text, qsizetype& start, qsizetype& end)
{
    while (start < end && isOpening(text[start].unicode()))
        ++start;
    while (end > start) {
        const char16_t c = text[end - 1].unicode();
        if (isClosingPunctuation(c)) {
            --end;
            continue;
        }
        const char16_t opener = openerOf(c);
        if (opener == 0)
            break;
        const QStringView token = text.mid(start, end - start);
        if (token.count(QChar(opener)) >= token.count(QChar(c)))
            break;
        --end;
    }
}

template <typename Visit> void scan(QStringView text, Visit&& visit)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        while (i < n && TextUtil::isWhitespaceOrNewline(text[i].unicode()))
            ++i;
        qsizetype start = i;
        while (i < n && !TextUtil::isWhitespaceOrNewline(text[i].unicode()))
            ++i;
        qsizetype end = i;
        if (end == start)
            continue;
        trimToken(text, start, end);
        if (end <= start)
            continue;
        if (auto url = linkFor(text.mid(start, end - start))) {
            if (!visit(LinkMatch{TextRange{start, end - start}, *url}))
                return;
        }
    }
}

} // namespace

bool isTopLevelDomain(QStringView label)
{
    if (label.isEmpty())
        return false;
    return topLevelDomains().contains(TextUtil::lowercased(label));
}

bool isHostName(QStringView host)
{
    if (!hasValidLabels(host, 2))
        return false;
    const QStringView last = host.sliced(host.lastIndexOf(u'.') + 1);
    return TextUtil::containsLetter(last) && isTopLevelDomain(last);
}

std::vector<LinkMatch> matches(QStringView text)
{
    std::vector<LinkMatch> result;
    scan(text, [&](LinkMatch m) {
        result.push_back(std::move(m));
        return true;
    });
    return result;
}

std::optional<LinkMatch> firstMatch(QStringView text)
{
    std::optional<LinkMatch> first;
    scan(text, [&](LinkMatch m) {
        first = std::move(m);
        return false;
    });
    return first;
}

std::optional<LinkMatch> wholeTextMatch(QStringView text)
{
    if (text.isEmpty())
        return std::nullopt;
    for (QChar c : text) {
        if (TextUtil::isWhitespaceOrNewline(c.unicode()))
            return std::nullopt;
    }
    auto url = linkFor(text);
    if (!url)
        return std::nullopt;
    qsizetype start = 0;
    qsizetype end = text.size();
    trimToken(text, start, end);
    if (start != 0 || end != text.size())
        return std::nullopt;
    return LinkMatch{TextRange{0, text.size()}, *url};
}

} // namespace gloamer::LinkDetector
