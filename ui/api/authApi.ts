import type { SessionRecord } from './session';
import { api } from './http';

export interface AcceptedLegalDocument {
  slug: string;
  version: string;
}

export interface RegisterInput {
  username: string;
  displayName?: string;
  email: string;
  password: string;
  acceptedLegalDocuments: AcceptedLegalDocument[];
}

export interface LegalSection {
  title: string;
  paragraphs?: string[];
  bullets?: string[];
}

export interface LegalDocument {
  slug: string;
  version: string;
  title: string;
  summary: string;
  eyebrow: string;
  updatedAt: string;
  requiredForRegistration: boolean;
  sections: LegalSection[];
}

export const authApi = {
  register: (input: RegisterInput) => api.post<SessionRecord>('/auth/register', input),
  login: (identifier: string, password: string) => api.post<SessionRecord>('/auth/login', { identifier, password }),
  exchangeHandoff: (code: string) => api.post<SessionRecord>('/auth/handoff/exchange', { code }),
  refresh: (token: string) => api.post<SessionRecord>('/auth/refresh', { token }),
};

export const legalApi = {
  getCatalog: () => api.get<{ documents: LegalDocument[] }>('/legal/catalog'),
};
