#!/usr/bin/python3
"""Whether a whole run left its report for the client beside its run log: one
Trevalo-relatorio-*.html and the .pdf of the same name, each naming every step of the profile with
its outcome ("concluída" for all after a success; "falhou" for one after a failure), and no password
of the run (TREVALO_PRODUCT_PASS, TREVALO_FTP_PASS) in either. The PDF's text is read with pdftotext
(poppler-utils). Prints what is wrong and exits 1. Used by scripts/rehearsal and scripts/windows-run.
Usage: check-reports.py RUN_LOG servidor|estacao sucesso|falha"""
import glob
import os
import shutil
import subprocess
import sys
import unicodedata

ETAPAS = {
    "servidor": ["Baixar arquivo de Banco de Dados", "Baixar arquivos de Instalação e Atualização",
                 "Instalar Servidor", "Atualizar Servidor", "Configurar Servidor de Banco de Dados",
                 "Configurar Atualização Solvena", "Configurar Gerenciador de Atualizações",
                 "Configurar Agendador de Backup", "Configurar Agente de Comunicação",
                 "Configurar Agente de Execução do Assistente Virtual"],
    "estacao": ["Instalar Estação", "Atualizar Estação"],
}


def verificar(log, perfil, esperado):
    pasta = os.path.dirname(log)
    problemas = []
    htmls = sorted(glob.glob(os.path.join(pasta, "Trevalo-relatorio-*.html")))
    if len(htmls) != 1:
        return ["%d relatórios HTML em %s (esperado 1)" % (len(htmls), pasta)]
    html = htmls[0]
    pdf = html[:-len(".html")] + ".pdf"
    if not os.path.isfile(pdf):
        return ["sem o relatório PDF " + os.path.basename(pdf)]
    textos = {"HTML": open(html, encoding="utf-8", errors="replace").read()}
    with open(pdf, "rb") as f:
        if f.read(5) != b"%PDF-":
            problemas.append("o relatório PDF não é um PDF")
    if shutil.which("pdftotext"):
        # NFKC: Qt draws "fi" and "fl" as ligature glyphs, which pdftotext reads back as U+FB01...
        textos["PDF"] = unicodedata.normalize("NFKC", subprocess.run(
            ["pdftotext", "-layout", pdf, "-"], capture_output=True, text=True, errors="replace").stdout)
    else:
        problemas.append("pdftotext ausente (poppler-utils): o texto do PDF não foi lido")
    sucesso = "Concluído com sucesso." if esperado == "sucesso" else "Execução finalizada com falha"
    # The PDF's lines wrap where the page ends them: texts are compared without white space.
    corrido = lambda t: "".join(t.split())
    for nome, texto in textos.items():
        texto = corrido(texto)
        for etapa in ETAPAS[perfil]:
            if corrido(etapa) not in texto:
                problemas.append("%s: a etapa '%s' não aparece" % (nome, etapa))
        if corrido(sucesso) not in texto:
            problemas.append("%s: sem '%s'" % (nome, sucesso))
        if esperado == "falha" and "falhou" not in texto:
            problemas.append("%s: nenhuma etapa falhou" % nome)
        for variavel in ("TREVALO_PRODUCT_PASS", "TREVALO_FTP_PASS"):
            senha = os.environ.get(variavel, "")
            if senha and senha in texto:
                problemas.append("%s: a senha de %s está no relatório" % (nome, variavel))
    return problemas


if __name__ == "__main__":
    problemas = verificar(sys.argv[1], sys.argv[2], sys.argv[3])
    for p in problemas:
        print("verificação do relatório: " + p, file=sys.stderr)
    sys.exit(1 if problemas else 0)
