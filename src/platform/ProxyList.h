// Portable. The proxy lists of Windows' Internet settings, as WinHTTP hands them over: a list
// ("proxy:8080", "http=p1:80;https=p2:8443", "http://p:3128 p2:80") and a bypass list
// ("<local>;*.empresa.com.br;10.*").
#pragma once

#include <optional>
#include <string>

#include "platform/Network.h"

namespace trevalo::platform {

// The proxy of the list for `esquema` ("https"): the first "https=" entry, else the first entry
// without a scheme; "host:port" without any "http://" in front. Nothing when the list has none
// for the scheme.
std::optional<std::string> proxyDaLista(const std::string& lista, const std::string& esquema);

// Whether `host` is on the bypass list: entries separated by ';' or blanks, '*' matching any
// run of characters, letter case aside; "<local>" matches a name without a dot.
bool semProxyPara(const std::string& listaDeExcecoes, const std::string& host);

// The route of an automatic configuration's answer: WinHTTP's list of proxies ("p1:80;p2:80") or
// a PAC script's own ("PROXY p1:80; DIRECT"). The first entry that can be used decides: DIRECT
// is a direct connection, "PROXY host:port" or a plain "host:port" that proxy; SOCKS and HTTPS
// entries, which an HTTP proxy client cannot use, are passed over. An answer without any usable
// entry is direct, as the script asked for no HTTP proxy.
ProxyRoute rotaDaConfiguracaoAutomatica(const std::string& resposta);

// The host of an "https://host:port/path" URL, without its port.
std::string hostDaUrl(const std::string& url);

}  // namespace trevalo::platform
