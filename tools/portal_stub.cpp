// portal-stub --port N [--tipo VALUE] FILE.xml...
//
// A stand-in for the national NF-e portal's complete consultation, for tests and the demo. It
// serves plain HTTP on 127.0.0.1 only:
//   /portal/consulta.aspx (and /PORTAL/...)  the consultation page: the key and captcha fields,
//       the captcha image and the query and download buttons, by the portal's element names;
//       its POST accepts any captcha but "errado" (which shows the page again) and goes on to
//       the viewer page for a key of the files given, to the not-found page for any other;
//   /portal/visualizacaoNFe/completa/Default.aspx  the viewer page; its printable page
//       /PORTAL/visualizacaoNFe/completa/impressao.aspx redirects to the result page;
//   /portal/consultaCompleta.aspx?tipoConteudo=VALUE  the result page of the key last asked
//       for, made from its file as the portal lays an NF-e out;
//   /portal/inexistente_completa.aspx  the not-found page;
//   /scripts/srf/intercepta/captcha.aspx?opt=image  the captcha picture (a GIF).
// The download button answers the key's file as a download, with no captcha (a person with a
// certificate downloads so on the portal; no certificate is asked for here). Every request prints one line
// ("GET /path STATUS cookie=sim|nao navegador=sim|nao": whether it carried a cookie and a
// browser's User-Agent); the first line names the address. With --port 0 it takes a free port.
#include <httplib.h>
#include <pugixml.hpp>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>

#include "nfe/nfe_values.h"
#include "store/whole_file.h"
#include "portal/portal_settings.h"
#include "portal/recupera_xml_model.h"

#include "portal/pagina_da_nfe.h"

namespace {

namespace fs = std::filesystem;

// A small GIF picture (one pixel): the screens only show it.
const unsigned char kCaptchaGif[] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80, 0x00, 0x00,
                                     0xff, 0xff, 0xff, 0x00, 0x00, 0x00, 0x21, 0xf9, 0x04, 0x01, 0x00, 0x00, 0x00,
                                     0x00, 0x2c, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02,
                                     0x44, 0x01, 0x00, 0x3b};

std::string keyOf(const fs::path& file) {
    pugi::xml_document doc;
    if (!doc.load_file(file.c_str())) throw std::runtime_error("não é um XML: " + file.string());
    const pugi::xml_node inf =
        doc.find_node([](const pugi::xml_node& n) { return std::string_view(n.name()).ends_with("infNFe"); });
    const std::string id = inf.attribute("Id").value();
    if (id.size() != 47) throw std::runtime_error("infNFe sem Id de 47 caracteres: " + file.string());
    return id.substr(3);
}

class Portal {
public:
    std::string tipoConteudo = portal::kDefaultTipoConteudo;
    std::map<std::string, fs::path> files;  // by key

    std::string consultaPage(const std::string& path, const std::string& notice) const {
        const std::string action = path + "?tipoConsulta=completa&tipoConteudo=" + tipoConteudo;
        return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Consulta Completa</title></head><body>\n"
               "<form name=\"aspnetForm\" method=\"post\" action=\"" +
               nfe::xmlEscaped(action) +
               "\">\n"
               "<input type=\"hidden\" name=\"__VIEWSTATE\" value=\"stub\">\n"
               "<p>Chave de Acesso</p><input type=\"text\" name=\"" +
               portal::kCampoChave +
               "\" maxlength=\"44\">\n"
               "<img id=\"imgCaptcha\" src=\"/scripts/srf/intercepta/captcha.aspx?opt=image\" alt=\"captcha\">\n"
               "<input type=\"text\" name=\"" +
               portal::kCampoCaptcha +
               "\">\n"
               "<input type=\"submit\" name=\"" +
               portal::kBotaoConsultar +
               "\" value=\"Continuar\">\n"
               "<input type=\"submit\" name=\"" +
               portal::kBotaoDownload + "\" value=\"Download do documento\">\n" +
               (notice.empty() ? "" : "<p>" + nfe::xmlEscaped(notice) + "</p>\n") + "</form></body></html>\n";
    }

    void setLastKey(const std::string& key) {
        std::lock_guard<std::mutex> lock(mutex_);
        lastKey_ = key;
    }
    std::string lastKey() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return lastKey_;
    }

private:
    mutable std::mutex mutex_;
    std::string lastKey_;
};

}  // namespace

int main(int argc, char** argv) {
    Portal site;
    int port = -1;
    std::vector<fs::path> given;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--port" && i + 1 < argc) port = std::stoi(argv[++i]);
        else if (arg == "--tipo" && i + 1 < argc) site.tipoConteudo = argv[++i];
        else given.emplace_back(arg);
    }
    if (port < 0) {
        std::cerr << "uso: portal-stub --port N [--tipo VALOR] ARQUIVO.xml...\n";
        return 2;
    }
    try {
        for (const fs::path& file : given) site.files[keyOf(file)] = fs::absolute(file);
    } catch (const std::exception& e) {
        std::cerr << "portal-stub: " << e.what() << "\n";
        return 2;
    }

    httplib::Server server;
    std::mutex printing;
    server.set_logger([&](const httplib::Request& req, const httplib::Response& res) {
        std::lock_guard<std::mutex> lock(printing);
        std::cout << req.method << " " << req.path << " " << res.status
                  << (req.has_header("Cookie") ? " cookie=sim" : " cookie=nao")
                  << (req.has_header("User-Agent") ? " navegador=sim" : " navegador=nao") << std::endl;
    });
    const auto html = [](httplib::Response& res, const std::string& body) {
        res.set_content(body, "text/html; charset=utf-8");
    };
    const auto redirect = [](httplib::Response& res, const std::string& to) { res.set_redirect(to, 302); };

    for (const char* path : {"/portal/consulta.aspx", "/PORTAL/consulta.aspx"}) {
        const std::string p = path;
        server.Get(p, [&, p](const httplib::Request&, httplib::Response& res) {
            // The captcha belongs to this session, as on the portal.
            res.set_header("Set-Cookie", "ASP.NET_SessionId=stub" + std::to_string(std::rand()) + "; path=/; HttpOnly");
            html(res, site.consultaPage(p, ""));
        });
        server.Post(p, [&, p](const httplib::Request& req, httplib::Response& res) {
            const std::string key = req.get_param_value(portal::kCampoChave);
            const std::string captcha = req.get_param_value(portal::kCampoCaptcha);
            // The download button is the path of a person with a certificate, which the portal
            // checks instead of the captcha (this stand-in asks for none).
            const bool download = req.has_param(portal::kBotaoDownload);
            if (!download && (captcha == "errado" || captcha.empty())) {
                html(res, site.consultaPage(p, "Código da Imagem inválido. Tente novamente."));
                return;
            }
            const auto found = site.files.find(key);
            if (found == site.files.end()) {
                redirect(res, "/portal/inexistente_completa.aspx");
                return;
            }
            site.setLastKey(key);
            if (download) {
                res.set_header("Content-Disposition", "attachment; filename=\"" + key + ".xml\"");
                res.set_content(store::readWholeFile(found->second), "application/xml");
                return;
            }
            redirect(res, "/portal/visualizacaoNFe/completa/Default.aspx");
        });
    }
    server.Get("/portal/visualizacaoNFe/completa/Default.aspx", [&](const httplib::Request&, httplib::Response& res) {
        html(res, "<!DOCTYPE html>\n<html><body><p>Visualização da NF-e</p>"
                  "<a href=\"/PORTAL/visualizacaoNFe/completa/impressao.aspx\">Versão para impressão</a></body></html>\n");
    });
    server.Get("/PORTAL/visualizacaoNFe/completa/impressao.aspx", [&](const httplib::Request&, httplib::Response& res) {
        redirect(res, "/portal/consultaCompleta.aspx?tipoConteudo=" + site.tipoConteudo);
    });
    server.Get("/portal/consultaCompleta.aspx", [&](const httplib::Request&, httplib::Response& res) {
        const auto found = site.files.find(site.lastKey());
        if (found == site.files.end()) {
            redirect(res, "/portal/inexistente_completa.aspx");
            return;
        }
        try {
            html(res, portal::paginaDaNFe(found->second));
        } catch (const std::exception& e) {
            res.status = 500;
            html(res, "<html><body><p>" + nfe::xmlEscaped(e.what()) + "</p></body></html>");
        }
    });
    server.Get("/portal/inexistente_completa.aspx", [&](const httplib::Request&, httplib::Response& res) {
        html(res, "<!DOCTYPE html>\n<html><body><p>NF-e INEXISTENTE na base nacional</p></body></html>\n");
    });
    server.Get("/scripts/srf/intercepta/captcha.aspx", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(reinterpret_cast<const char*>(kCaptchaGif), sizeof kCaptchaGif), "image/gif");
    });

    if (port == 0) {
        port = server.bind_to_any_port("127.0.0.1");
    } else if (!server.bind_to_port("127.0.0.1", port)) {
        std::cerr << "portal-stub: porta " << port << " ocupada\n";
        return 1;
    }
    if (port <= 0) {
        std::cerr << "portal-stub: não foi possível abrir uma porta\n";
        return 1;
    }
    std::cout << "portal-stub em http://127.0.0.1:" << port << std::endl;
    return server.listen_after_bind() ? 0 : 1;
}
