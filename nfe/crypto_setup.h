#pragma once
// One-time start of OpenSSL (with its "legacy" provider, which many A1 certificates still need for
// their RC2-40 encryption), libxml2 and xmlsec. Every entry point of the event layer calls it;
// later calls cost a flag check.
namespace nfe {

void ensureCryptoReady();

}  // namespace nfe
