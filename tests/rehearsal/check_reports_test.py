#!/usr/bin/python3
"""scripts/vendor/check-reports.py, the check of the report a whole run leaves, on reports written
here in the shape the program gives them: the HTML's table of steps, and a PDF whose words sit where
a table puts them (a long name or outcome wrapping inside its cell). A report passes only when each
step's row, in both, holds the step and the outcome that the run's end calls for; a row that says
otherwise fails it even where the right words appear elsewhere in the text."""
import html
import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "vendor", "check-reports.py")
SERVIDOR = ["Baixar arquivo de Banco de Dados", "Baixar arquivos de Instalação e Atualização", "Instalar Servidor",
            "Atualizar Servidor", "Configurar Servidor de Banco de Dados", "Configurar Atualização Solvena",
            "Configurar Gerenciador de Atualizações", "Configurar Agendador de Backup",
            "Configurar Agente de Comunicação", "Configurar Agente de Execução do Assistente Virtual"]
ESTACAO = ["Instalar Estação", "Atualizar Estação"]
RECUSA = ("falhou: Não foi possível baixar/descompactar o arquivo do Banco de Dados. O diretório "
          "C:\\Reruzire\\Dados já existe e não está vazio. Por favor, avalie seu conteúdo.")
SUCESSO = "Concluído com sucesso."
FALHA = "Execução finalizada com falha: Falha durante: Baixar arquivo de Banco de Dados"


def linhas(etapas, desfechos):
    return [(str(i + 1), e, d) for i, (e, d) in enumerate(zip(etapas, desfechos))]


TUDO_CONCLUIDO = linhas(SERVIDOR, ["concluída"] * 10)
PRIMEIRA_FALHOU = linhas(SERVIDOR, [RECUSA] + ["não executada"] * 9)


def trocar(linhas_, i, desfecho):
    return [(n, e, desfecho if k == i else d) for k, (n, e, d) in enumerate(linhas_)]


def pdf(itens):
    """A one-page PDF with each (x, top, text) written there in Helvetica 9 pt."""
    escapar = lambda t: t.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)")
    fluxo = "\n".join(["BT", "/F1 9 Tf"] + ["1 0 0 1 %.1f %.1f Tm (%s) Tj" % (x, 842 - topo, escapar(t))
                                             for x, topo, t in itens] + ["ET"]).encode("cp1252")
    objetos = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
               b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 4 0 R >> >> "
               b"/Contents 5 0 R >>",
               b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
               b"<< /Length %d >>\nstream\n" % len(fluxo) + fluxo + b"\nendstream"]
    saida, posicoes = b"%PDF-1.4\n", []
    for i, o in enumerate(objetos, 1):
        posicoes.append(len(saida))
        saida += b"%d 0 obj\n" % i + o + b"\nendobj\n"
    xref = len(saida)
    saida += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objetos) + 1)
    saida += b"".join(b"%010d 00000 n \n" % p for p in posicoes)
    return saida + b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objetos) + 1, xref)


def quebrar(texto, largura):
    """Lines of at most `largura` characters, broken at spaces, as a table cell wraps its text."""
    resultado, atual = [], ""
    for palavra in texto.split():
        if atual and len(atual) + 1 + len(palavra) > largura:
            resultado.append(atual)
            atual = palavra
        else:
            atual = (atual + " " + palavra).strip()
    return resultado + [atual]


def texto_pdf(resultado, tabela, mensagens, cabecalho=("#", "Etapa", "Resultado", "Duração")):
    """The report's page: title, result, the table of steps at its columns, then its messages."""
    itens = [(50, 50, "Relatório da execução do Trevalo"), (50, 70, resultado), (50, 100, "Etapas")]
    colunas = (50, 70, 330, 480)
    itens += [(x, 120, t) for x, t in zip(colunas, cabecalho)]
    topo = 134
    for n, etapa, desfecho in tabela:
        nomes, desfechos = quebrar(etapa, 28), quebrar(desfecho, 26)
        itens += [(colunas[0], topo, n), (colunas[3], topo, "0,0 s")]
        itens += [(colunas[1], topo + 11 * k, t) for k, t in enumerate(nomes)]
        itens += [(colunas[2], topo + 11 * k, t) for k, t in enumerate(desfechos)]
        topo += 11 * max(len(nomes), len(desfechos)) + 5
    itens.append((50, topo + 20, "Mensagens de cada etapa"))
    itens += [(50, topo + 40 + 11 * k, m) for k, m in enumerate(mensagens)]
    return pdf(itens)


def texto_html(resultado, tabela, mensagens):
    h = html.escape
    s = ("<html><head><meta charset=\"utf-8\"><title>Relatório da execução do Trevalo</title></head><body>"
         "<h1>Relatório da execução do Trevalo</h1><p><b>%s</b></p><table><tr><th>Data</th><td>16/12/2026</td></tr>"
         "<tr><th>Duração</th><td>2 min</td></tr></table><h2>Etapas</h2><table border=\"1\">"
         "<tr><th>#</th><th>Etapa</th><th>Resultado</th><th>Duração</th></tr>" % h(resultado))
    for n, etapa, desfecho in tabela:
        s += "<tr><td>%s</td><td>%s</td><td class=\"ok\">%s</td><td>0,0 s</td></tr>" % (n, h(etapa), h(desfecho))
    s += "</table><h2>Mensagens de cada etapa</h2>"
    s += "".join("<h3>%s</h3>" % h(m) for m in mensagens)
    return s + "</body></html>"


class CheckReports(unittest.TestCase):
    def conferir(self, perfil, esperado, resultado, tabela, html_tabela=None, pdf_tabela=None, mensagens=None,
                 log=None, ambiente=None):
        """Writes a run's folder (its log, the HTML and the PDF) and runs the check on it."""
        if mensagens is None:
            # The messages' section names each step with what it really did: a table that says
            # otherwise must be caught by its rows, not by words elsewhere.
            mensagens = ["%s. %s — %s" % (n, e, d.split(":")[0]) for n, e, d in tabela]
        if log is None:
            log = ["FIM_ETAPA: %s/%d %s | %s | duração: 0,0 s" % (n, len(tabela), e, d) for n, e, d in tabela
                   if d != "não executada"]
        with tempfile.TemporaryDirectory() as pasta:
            with open(os.path.join(pasta, "Trevalo.LOG"), "w", encoding="utf-8", newline="") as f:
                f.write("".join("2026-12-16T10:00:%02d.000 %s\r\n" % (i, m) for i, m in enumerate(log)))
            nome = os.path.join(pasta, "Trevalo-relatorio-2026-12-16-100000-12345")
            with open(nome + ".html", "w", encoding="utf-8") as f:
                f.write(texto_html(resultado, tabela if html_tabela is None else html_tabela, mensagens))
            with open(nome + ".pdf", "wb") as f:
                f.write(pdf_tabela(resultado, mensagens) if callable(pdf_tabela) else
                        texto_pdf(resultado, tabela if pdf_tabela is None else pdf_tabela, mensagens))
            env = {k: v for k, v in os.environ.items() if k not in ("TREVALO_PRODUCT_PASS", "TREVALO_FTP_PASS")}
            env.update(ambiente or {})
            r = subprocess.run([sys.executable, CHECK, os.path.join(pasta, "Trevalo.LOG"), perfil, esperado],
                               capture_output=True, text=True, env=env)
            return r.returncode, r.stderr

    def test_reports_that_tell_each_steps_outcome_pass(self):
        for nome, args in [
            ("a server run that succeeded", ("servidor", "sucesso", SUCESSO, TUDO_CONCLUIDO)),
            ("a tool found running counts as done",
             ("servidor", "sucesso", SUCESSO,
              trocar(TUDO_CONCLUIDO, 9, "concluída sem alterações (a ferramenta já estava em execução)"))),
            ("a workstation run that succeeded", ("estacao", "sucesso", SUCESSO, linhas(ESTACAO, ["concluída"] * 2))),
            ("a server run stopped at its first step", ("servidor", "falha", FALHA, PRIMEIRA_FALHOU)),
            ("a server run stopped at its eighth step",
             ("servidor", "falha", FALHA.replace("Baixar arquivo de Banco de Dados", "Configurar Agendador de Backup"),
              linhas(SERVIDOR, ["concluída"] * 7 + ["falhou: Acesso negado."] + ["não executada"] * 2))),
        ]:
            with self.subTest(nome):
                rc, erro = self.conferir(*args)
                self.assertEqual(rc, 0, erro)

    def test_a_row_that_misstates_a_step_fails_the_report(self):
        sem_a_terceira = TUDO_CONCLUIDO[:2] + TUDO_CONCLUIDO[3:]
        trocadas = [TUDO_CONCLUIDO[1], TUDO_CONCLUIDO[0]] + TUDO_CONCLUIDO[2:]
        falhou_a_quinta = trocar(TUDO_CONCLUIDO, 4, "falhou: Janela 'Aviso' não apareceu dentro do tempo limite.")
        casos = [
            # After a success: every step concluded, in its row.
            ("sucesso: a step failed in the HTML's table", "sucesso", SUCESSO, TUDO_CONCLUIDO,
             {"html_tabela": falhou_a_quinta}, "HTML: a etapa 'Configurar Servidor de Banco de Dados' aparece como"),
            ("sucesso: a step failed in the PDF's table", "sucesso", SUCESSO, TUDO_CONCLUIDO,
             {"pdf_tabela": falhou_a_quinta}, "PDF: a etapa 'Configurar Servidor de Banco de Dados' aparece como"),
            ("sucesso: the last step not run", "sucesso", SUCESSO, trocar(TUDO_CONCLUIDO, 9, "não executada"), {},
             "a etapa 'Configurar Agente de Execução do Assistente Virtual' aparece como 'não executada'"),
            ("sucesso: a step's row missing from the HTML", "sucesso", SUCESSO, TUDO_CONCLUIDO,
             {"html_tabela": sem_a_terceira}, "HTML: a tabela de etapas tem as linhas"),
            ("sucesso: two rows out of order in the PDF", "sucesso", SUCESSO, TUDO_CONCLUIDO,
             {"pdf_tabela": trocadas}, "PDF: a tabela de etapas tem as linhas"),
            ("sucesso: the PDF without its table", "sucesso", SUCESSO, TUDO_CONCLUIDO,
             {"pdf_tabela": lambda resultado, mensagens: texto_pdf(resultado, [], mensagens, cabecalho=())},
             "PDF: a tabela de etapas"),
            ("sucesso: a server run's report for a workstation", "sucesso", SUCESSO, linhas(ESTACAO, ["concluída"] * 2),
             {"html_tabela": TUDO_CONCLUIDO, "pdf_tabela": TUDO_CONCLUIDO}, "a tabela de etapas tem as linhas"),
            ("sucesso: no result line", "sucesso", "Execução interrompida antes do fim.", TUDO_CONCLUIDO, {},
             "sem 'Concluído com sucesso.'"),
            # After a failure: the failed step in its row, those before it done, those after it not run.
            ("falha: the failed step shown done in the HTML", "falha", FALHA, PRIMEIRA_FALHOU,
             {"html_tabela": trocar(PRIMEIRA_FALHOU, 0, "concluída")}, "HTML: 0 etapas aparecem como 'falhou'"),
            ("falha: the failed step shown done in the PDF", "falha", FALHA, PRIMEIRA_FALHOU,
             {"pdf_tabela": trocar(PRIMEIRA_FALHOU, 0, "concluída")}, "PDF: 0 etapas aparecem como 'falhou'"),
            ("falha: another step failed than the log's", "falha", FALHA, PRIMEIRA_FALHOU,
             {"html_tabela": [PRIMEIRA_FALHOU[0][:2] + ("concluída",), PRIMEIRA_FALHOU[1][:2] + (RECUSA,)]
              + PRIMEIRA_FALHOU[2:]}, "mas o log diz que falhou 'Baixar arquivo de Banco de Dados'"),
            ("falha: two steps failed", "falha", FALHA, PRIMEIRA_FALHOU,
             {"pdf_tabela": trocar(PRIMEIRA_FALHOU, 3, "falhou: Acesso negado.")}, "PDF: 2 etapas aparecem como 'falhou'"),
            ("falha: a step after the failure shown done", "falha", FALHA, PRIMEIRA_FALHOU,
             {"pdf_tabela": trocar(PRIMEIRA_FALHOU, 9, "concluída")},
             "PDF: a etapa 'Configurar Agente de Execução do Assistente Virtual', depois da que falhou"),
            ("falha: a step before the failure not run", "falha", FALHA.replace("Banco de Dados", "Backup"),
             linhas(SERVIDOR, ["concluída"] * 7 + ["falhou: Acesso negado."] + ["não executada"] * 2),
             {"html_tabela": linhas(SERVIDOR, ["concluída"] * 6 + ["não executada", "falhou: Acesso negado."]
                                    + ["não executada"] * 2)},
             "HTML: a etapa 'Configurar Gerenciador de Atualizações', antes da que falhou"),
        ]
        for nome, esperado, resultado, tabela, args, motivo in casos:
            with self.subTest(nome):
                perfil = "estacao" if "workstation" in nome else "servidor"
                rc, erro = self.conferir(perfil, esperado, resultado, tabela, **args)
                self.assertEqual(rc, 1, erro)
                self.assertIn(motivo, erro)

    def test_a_password_in_either_report_fails_it(self):
        mensagens = ["1. Baixar arquivo de Banco de Dados — concluída", "senha usada: s3nh@ x"]
        rc, erro = self.conferir("servidor", "sucesso", SUCESSO, TUDO_CONCLUIDO, mensagens=mensagens,
                                 ambiente={"TREVALO_FTP_PASS": "s3nh@ x"})
        self.assertEqual(rc, 1, erro)
        self.assertIn("HTML: a senha de TREVALO_FTP_PASS", erro)
        self.assertIn("PDF: a senha de TREVALO_FTP_PASS", erro)


if __name__ == "__main__":
    unittest.main(verbosity=2)
