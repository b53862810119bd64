#!/usr/bin/python3
"""Whether a whole run left its report for the client beside its run log: one
Trevalo-relatorio-*.html and the .pdf of the same name, each with its table of steps holding one row
per step of the profile, in the flow's order, each with its outcome: every one "concluída" after a
success; after a failure one "falhou" (the step that the run log ended as failed, when it says so),
those before it concluded and those after it "não executada". Besides, the result line, and no
password of the run (TREVALO_PRODUCT_PASS, TREVALO_FTP_PASS) in either. The PDF's words are read
with their places by pdftotext (poppler-utils), and its rows put together from the table's columns.
Prints what is wrong and exits 1. Used by scripts/rehearsal and scripts/windows-run.
Usage: check-reports.py RUN_LOG servidor|estacao sucesso|falha"""
import glob
import html.parser
import os
import re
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
# The outcomes of a step that did its work: done now, or a tool found already running.
CONCLUIDA = ("concluída", "concluída sem alterações (a ferramenta já estava em execução)")
NAO_EXECUTADA = "não executada"
CABECALHO = ["#", "Etapa", "Resultado", "Duração"]


def espacos(t):
    return " ".join(t.split())


def corrido(t):
    return "".join(t.split())


class Tabelas(html.parser.HTMLParser):
    """Every table of the document as its rows, each row its cells' texts."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.tabelas, self.celula = [], None

    def handle_starttag(self, tag, attrs):
        if tag == "table":
            self.tabelas.append([])
        elif tag == "tr" and self.tabelas:
            self.tabelas[-1].append([])
        elif tag in ("td", "th") and self.tabelas and self.tabelas[-1]:
            self.celula = ""

    def handle_endtag(self, tag):
        if tag in ("td", "th") and self.celula is not None:
            self.tabelas[-1][-1].append(espacos(self.celula))
            self.celula = None

    def handle_data(self, data):
        if self.celula is not None:
            self.celula += data


def linhas_do_html(texto):
    """The table of steps as (number, step, outcome) rows; None when there is no such table."""
    leitor = Tabelas()
    leitor.feed(texto)
    for tabela in leitor.tabelas:
        if tabela and tabela[0] == CABECALHO:
            return [(l[0], l[1], l[2]) if len(l) >= 3 else tuple(l) + ("",) * (3 - len(l)) for l in tabela[1:]]
    return None


def palavras_do_pdf(pdf):
    """The PDF's words as (page, top, left, height, text), or None when pdftotext fails."""
    r = subprocess.run(["pdftotext", "-tsv", pdf, "-"], capture_output=True, encoding="utf-8", errors="replace",
                       env=dict(os.environ, LC_ALL="C"))
    if r.returncode != 0:
        return None
    palavras = []
    for linha in r.stdout.splitlines()[1:]:
        campos = linha.split("\t")
        # level page par block line word left top width height conf text; level 5 is a word.
        if len(campos) >= 12 and campos[0] == "5" and campos[11].strip():
            # NFKC: Qt draws "fi" and "fl" as ligature glyphs, which pdftotext reads back as U+FB01...
            palavras.append((int(campos[1]), float(campos[7]), float(campos[6]), float(campos[9]),
                             unicodedata.normalize("NFKC", campos[11])))
    return palavras


def linhas_do_pdf(palavras):
    """The table of steps as (number, step, outcome) rows, put together from its columns: a number in
    the first column starts a row, and the words below it up to the next number belong to that row,
    each to the column its place falls in (a name or an outcome wraps inside its cell). The table
    ends at a word at the left margin that is no number (the next heading). None when the table's
    header is not found."""
    palavras = sorted(palavras, key=lambda p: (p[0], p[1], p[2]))
    for i, (pagina, topo, _, altura, texto) in enumerate(palavras):
        if texto != "#":
            continue
        mesma = sorted((p for p in palavras if p[0] == pagina and abs(p[1] - topo) < altura / 2), key=lambda p: p[2])
        if [p[4] for p in mesma][:4] != CABECALHO or mesma[0][4] != "#":
            continue
        # Columns from the header's words: a cell's text starts where its header's does.
        etapa, resultado, duracao = (p[2] - 2 for p in mesma[1:4])
        linhas = []
        for p in palavras[i + 1:]:
            if p[0] == pagina and p[1] < topo + altura / 2:
                continue  # the header's own line
            if p[2] < etapa:
                if not p[4].isdigit():
                    break
                linhas.append([p[4], [], []])
            elif linhas and p[2] < resultado:
                linhas[-1][1].append(p[4])
            elif linhas and p[2] < duracao:
                linhas[-1][2].append(p[4])
        return [(n, " ".join(e), " ".join(r)) for n, e, r in linhas]
    return None


def conferir_linhas(documento, linhas, perfil, esperado, falhada):
    if linhas is None:
        return ["%s: a tabela de etapas (%s) não foi encontrada" % (documento, " | ".join(CABECALHO))]
    etapas = ETAPAS[perfil]
    nomes = [espacos(l[1]) for l in linhas]
    if nomes != etapas:
        return ["%s: a tabela de etapas tem as linhas %r, não as etapas do perfil em ordem %r" % (documento, nomes, etapas)]
    problemas = []
    if [l[0] for l in linhas] != [str(i) for i in range(1, len(etapas) + 1)]:
        problemas.append("%s: etapas numeradas %r" % (documento, [l[0] for l in linhas]))
    desfechos = [espacos(l[2]) for l in linhas]
    if esperado == "sucesso":
        for etapa, desfecho in zip(etapas, desfechos):
            if desfecho not in CONCLUIDA:
                problemas.append("%s: a etapa '%s' aparece como '%s', não concluída" % (documento, etapa, desfecho))
        return problemas
    falhas = [i for i, d in enumerate(desfechos) if d == "falhou" or d.startswith("falhou:")]
    if len(falhas) != 1:
        return problemas + ["%s: %d etapas aparecem como 'falhou' (esperada uma): %r" % (documento, len(falhas), desfechos)]
    f = falhas[0]
    if falhada and etapas[f] != falhada:
        problemas.append("%s: falhou a etapa '%s', mas o log diz que falhou '%s'" % (documento, etapas[f], falhada))
    for etapa, desfecho in zip(etapas[:f], desfechos[:f]):
        if desfecho not in CONCLUIDA:
            problemas.append("%s: a etapa '%s', antes da que falhou, aparece como '%s'" % (documento, etapa, desfecho))
    for etapa, desfecho in zip(etapas[f + 1:], desfechos[f + 1:]):
        if desfecho != NAO_EXECUTADA:
            problemas.append("%s: a etapa '%s', depois da que falhou, aparece como '%s', não '%s'"
                             % (documento, etapa, desfecho, NAO_EXECUTADA))
    return problemas


def etapa_que_falhou(log):
    """The step that the run log ended as failed ("FIM_ETAPA: 1/10 NAME | falhou: ..."), if any."""
    if not os.path.isfile(log):
        return None
    texto = open(log, encoding="utf-8", errors="replace").read()
    achadas = re.findall(r"FIM_ETAPA: \d+/\d+ (.+?) \| falhou", texto)
    return achadas[-1] if achadas else None


def verificar(log, perfil, esperado):
    pasta = os.path.dirname(log)
    problemas = []
    htmls = sorted(glob.glob(os.path.join(pasta, "Trevalo-relatorio-*.html")))
    if len(htmls) != 1:
        return ["%d relatórios HTML em %s (esperado 1)" % (len(htmls), pasta)]
    html_ = htmls[0]
    pdf = html_[:-len(".html")] + ".pdf"
    if not os.path.isfile(pdf):
        return ["sem o relatório PDF " + os.path.basename(pdf)]
    texto_html = open(html_, encoding="utf-8", errors="replace").read()
    documentos = {"HTML": (texto_html, linhas_do_html(texto_html))}
    with open(pdf, "rb") as f:
        if f.read(5) != b"%PDF-":
            problemas.append("o relatório PDF não é um PDF")
    if shutil.which("pdftotext"):
        palavras = palavras_do_pdf(pdf)
        if palavras is None:
            problemas.append("pdftotext não leu o relatório PDF")
        else:
            documentos["PDF"] = (" ".join(p[4] for p in palavras), linhas_do_pdf(palavras))
    else:
        problemas.append("pdftotext ausente (poppler-utils): o texto do PDF não foi lido")
    falhada = etapa_que_falhou(log)
    resultado = "Concluído com sucesso." if esperado == "sucesso" else "Execução finalizada com falha"
    for nome, (texto, linhas) in documentos.items():
        problemas += conferir_linhas(nome, linhas, perfil, esperado, falhada)
        # The PDF's lines wrap where the page ends them: texts are compared without white space.
        if corrido(resultado) not in corrido(texto):
            problemas.append("%s: sem '%s'" % (nome, resultado))
        for variavel in ("TREVALO_PRODUCT_PASS", "TREVALO_FTP_PASS"):
            senha = corrido(os.environ.get(variavel, ""))
            if senha and senha in corrido(texto):
                problemas.append("%s: a senha de %s está no relatório" % (nome, variavel))
    return problemas


if __name__ == "__main__":
    if len(sys.argv) != 4 or sys.argv[2] not in ETAPAS or sys.argv[3] not in ("sucesso", "falha"):
        print(__doc__.rsplit("\n", 1)[-1], file=sys.stderr)
        sys.exit(64)
    problemas = verificar(sys.argv[1], sys.argv[2], sys.argv[3])
    for p in problemas:
        print("verificação do relatório: " + p, file=sys.stderr)
    sys.exit(1 if problemas else 0)
